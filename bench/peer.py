#!/usr/bin/python3
"""The peer of pkdtool's plot and compare: what a scientist would write with pandas and
matplotlib to get the same pictures and numbers from the run's export and the model results.

    peer.py plot    PLOT.SPL RUN.csv --calc-dir DIR -o OUT.svg|OUT.png|OUT.pdf
    peer.py compare PLOT.SPL RUN.csv --calc-dir DIR [-o OUT.csv]
    peer.py check   PLOT.SPL RUN.csv --calc-dir DIR PKDTOOL.csv

RUN.csv is `pkdtool export RUN.PKD -o RUN.csv` (the long form: a row per measured point);
DIR holds the results of each model source 'RUN;MODEL' of the plot file as RUN_MODEL.csv,
'minutes,NAME1,NAME2,...'. plot draws one panel per species block of the plot file, its
measured series and its model lines; compare writes, per block, model series and side, the
figures pkdtool compare writes (n, the means, MB, NMB, NME, RMSE, r, the last pair) in its
CSV columns. check computes compare's rows and prints the largest relative difference from
the rows of `pkdtool compare --csv` in PKDTOOL.csv; its status is 1 when that passes 1e-9.

Run with Debian's /usr/bin/python3 and its python3-pandas and python3-matplotlib.
"""
import argparse
import math
import os
import re
import sys

import numpy as np
import pandas as pd

TOLERANCE = 1e-9
MEASURED_COLOURS = ["#000000", "#8C8C8C"]
MODEL_COLOURS = ["#0072B2", "#D55E00", "#009E73", "#E69F00", "#CC79A7", "#56B4E9"]
DASHES = [(7, 4), (2, 3), (9, 3, 2, 3), (2, 3, 2, 3, 7, 3)]
COMPARE_COLUMNS = ["run", "species", "side", "source", "name", "unit", "n", "mean_measured",
                   "mean_model", "mb", "nmb_percent", "nme_percent", "rmse", "r",
                   "last_minutes", "last_measured", "last_model", "last_difference", "reason"]
NUMBER_COLUMNS = COMPARE_COLUMNS[6:18]


# ---- the plot file ------------------------------------------------------------------------

def read_spl(path):
    """The header directives, the sources and the blocks of a plot file."""
    spl = {"xlabel": "", "ylabel": "", "xdig": None, "ydig": None, "xmin": None, "xmax": None,
           "runs": {}, "models": {}, "blocks": []}
    with open(path, encoding="cp437") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("#"):
                key, _, value = line.partition(" ")
                value = value.strip()
                if key in ("#XLABEL", "#YLABEL"):
                    spl[key[1:].lower()] = value
                elif key in ("#XDIG", "#YDIG"):
                    spl[key[1:].lower()] = int(value)
                elif key in ("#XMIN", "#XMAX"):
                    spl[key[1:].lower()] = float(value)
            elif m := re.match(r"%D(\d+)\s+PELK\s+(.*)", line):
                spl["runs"][int(m[1])] = m[2].strip()
            elif m := re.match(r"%C(\d+)\s+CALC\s+(.*)", line):
                spl["models"][int(m[1])] = m[2].strip()
            elif line.startswith("*"):
                spl["blocks"].append({"name": line[1:].strip(), "title": "", "series": []})
            elif line.startswith("TITLE") and spl["blocks"]:
                spl["blocks"][-1]["title"] = line[5:].strip()
            elif m := re.match(r"(\S+)\s+%D(\d+)\s+'(.{8})(.{5})(.{2})?'(.*)", line):
                spl["blocks"][-1]["series"].append({
                    "kind": "data", "key": m[1], "source": int(m[2]), "name": m[3].strip(),
                    "instrument": int(m[4]), "side": int(m[5]) if m[5] else 0,
                    "label": m[6].strip()})
            elif m := re.match(r"(\S+)\s+%C(\d+)\s+(\S+)\s*(.*)", line):
                label = m[4].strip()
                side = re.search(r"\(([1-9])\)$", label)
                spl["blocks"][-1]["series"].append({
                    "kind": "model", "key": m[1], "source": int(m[2]), "name": m[3],
                    "label": label, "side": int(side[1]) if side else 0})
    return spl


def unit_of(ylabel):
    m = re.search(r"\(([^()]*)\)\s*$", ylabel)
    return m[1] if m else ylabel


# ---- the measured series and the model results ----------------------------------------------

class Inputs:
    def __init__(self, spl_path, export_path, calc_dir):
        self.spl = read_spl(spl_path)
        self.run = pd.read_csv(export_path, keep_default_na=False, na_values=[""],
                               dtype={"flag": str, "name": str})
        self.run["flag"] = self.run["flag"].fillna("")
        self.channels = self.run.groupby("channel", sort=False)
        # One row per channel: what a data line is matched against.
        self.table = self.run.drop_duplicates("channel")[
            ["channel", "name", "side", "instrument_id", "priority"]]
        self.held = {}  # the series worked out, each once
        self.results = {}
        for n, source in self.spl["models"].items():
            path = os.path.join(calc_dir, source.replace(";", "_") + ".csv")
            if os.path.exists(path):
                t = pd.read_csv(path, skipinitialspace=True)
                # The first column is the time; the others are named in any letter case.
                t.columns = ["MINUTES"] + [c.strip().upper() for c in t.columns[1:]]
                t = t.drop_duplicates("MINUTES", keep="first").sort_values("MINUTES",
                                                                          kind="stable")
                self.results[n] = t

    def channel(self, line):
        """The channel a data line names: its name, instrument and side (on a two-sided run),
        of several the lowest priority, then the first."""
        r = self.table
        rows = r[(r["name"] == line["name"]) & (r["instrument_id"] == line["instrument"])]
        if line["side"]:
            rows = rows[rows["side"] == line["side"]]
        if rows.empty:
            return None
        return rows.sort_values(["priority", "channel"]).iloc[0]["channel"]

    def measured(self, channel, keep_flags=False):
        key = ("measured", channel, keep_flags)
        if key not in self.held:
            self.held[key] = self._measured(channel, keep_flags)
        return self.held[key]

    def _measured(self, channel, keep_flags):
        rows = self.channels.get_group(channel)
        rows = rows[rows["value"].notna() & np.isfinite(rows["value"])]
        if not keep_flags:
            rows = rows[rows["flag"].str.strip() == ""]
        return rows.sort_values("minutes", kind="stable")[["minutes", "value"]]

    def model(self, series):
        key = ("model", series["source"], series["name"].upper())
        if key not in self.held:
            self.held[key] = self._model(series)
        return self.held[key]

    def _model(self, series):
        t = self.results.get(series["source"])
        if t is None or series["name"].upper() not in t.columns:
            return None
        col = t[["MINUTES", series["name"].upper()]].dropna()
        col = col[np.isfinite(col.iloc[:, 1])]
        return col if len(col) else None

    @staticmethod
    def data_line(block, side):
        data = [s for s in block["series"] if s["kind"] == "data"]
        for s in data:
            if side and s["side"] == side:
                return s
        if len(data) == 1 and (side == 0 or data[0]["side"] == 0):
            return data[0]
        return None


# ---- compare ----------------------------------------------------------------------------

def figures(o, m, t):
    """pkdtool compare's figures of the pairs (measured o, model m at minutes t)."""
    n = len(o)
    f = dict.fromkeys(NUMBER_COLUMNS, math.nan)
    f["n"] = n
    if n == 0:
        return f
    d = m - o
    so = o.sum()
    f["mean_measured"] = so / n
    f["mean_model"] = m.sum() / n
    f["mb"] = d.sum() / n
    if so != 0:
        f["nmb_percent"] = d.sum() / so * 100
        f["nme_percent"] = np.abs(d).sum() / so * 100
    f["rmse"] = math.sqrt((d * d).sum() / n)
    if n >= 3 and (o != o[0]).any() and (m != m[0]).any():
        f["r"] = np.corrcoef(o, m)[0, 1]
    last = len(t) - 1 - int(np.argmax(t[::-1]))  # the last pair in time, of equal times the last
    f["last_minutes"] = t[last]
    f["last_measured"] = o[last]
    f["last_model"] = m[last]
    f["last_difference"] = m[last] - o[last]
    return f


def paired(measured, model):
    """Each measured point inside the model's times, with the model linear between its
    neighbouring points."""
    mt, mv = model.iloc[:, 0].to_numpy(float), model.iloc[:, 1].to_numpy(float)
    t, o = measured["minutes"].to_numpy(float), measured["value"].to_numpy(float)
    inside = (t >= mt[0]) & (t <= mt[-1])
    t, o = t[inside], o[inside]
    return t, o, np.interp(t, mt, mv)


def delta_rows(inp, o3, no, rows, run_id):
    done = set()
    for s in o3["series"]:
        if s["kind"] != "model" or s["source"] in done:
            continue
        done.add(s["source"])
        ns = next((x for x in no["series"] if x["kind"] == "model" and
                   x["source"] == s["source"]), None)
        row = {"run": run_id, "species": f"Δ({o3['name']}-{no['name']})",
               "side": s["side"] or "", "source": inp.spl["models"].get(s["source"], ""),
               "unit": unit_of(inp.spl["ylabel"])}
        row["name"] = row["species"]
        o3m, nom = inp.model(s), inp.model(ns) if ns else None
        o3d, nod = inp.data_line(o3, s["side"]), inp.data_line(no, s["side"])
        c3 = inp.channel(o3d) if o3d else None
        cn = inp.channel(nod) if nod else None
        if o3m is None or nom is None or c3 is None or cn is None:
            row.update(figures(np.array([]), np.array([]), np.array([])))
            row["reason"] = ("no results given" if o3m is None or nom is None
                             else "no usable measured points")
        else:
            a, b = inp.measured(c3), inp.measured(cn)
            t = a["minutes"].to_numpy(float)
            known = ((t >= b["minutes"].iloc[0]) & (t <= b["minutes"].iloc[-1]) &
                     (t >= o3m.iloc[0, 0]) & (t <= o3m.iloc[-1, 0]) &
                     (t >= nom.iloc[0, 0]) & (t <= nom.iloc[-1, 0]))
            t = t[known]
            o = a["value"].to_numpy(float)[known] - np.interp(t, b["minutes"], b["value"])
            m = np.interp(t, o3m.iloc[:, 0], o3m.iloc[:, 1]) - np.interp(t, nom.iloc[:, 0],
                                                                          nom.iloc[:, 1])
            if len(t):
                o, m = o - o[0], m - m[0]
            row.update(figures(o, m, t))
            row["reason"] = "" if len(t) else "no overlap in time"
        rows.append(row)


def compare_rows(inp):
    spl = inp.spl
    run_id = spl["runs"].get(1, "")
    unit = unit_of(spl["ylabel"])
    rows = []
    for b in spl["blocks"]:
        for s in b["series"]:
            if s["kind"] != "model":
                continue
            row = {"run": run_id, "species": b["name"], "side": s["side"] or "",
                   "source": spl["models"].get(s["source"], f"%C{s['source']}"),
                   "name": s["name"], "unit": unit, "reason": ""}
            model = inp.model(s)
            data = inp.data_line(b, s["side"])
            channel = inp.channel(data) if data else None
            if model is None:
                t = o = m = np.array([])
                row["reason"] = "no results given"
            elif channel is None or inp.measured(channel).empty:
                t = o = m = np.array([])
                row["reason"] = "no usable measured points"
            else:
                t, o, m = paired(inp.measured(channel), model)
                if len(t) == 0:
                    row["reason"] = "no overlap in time"
            row.update(figures(o, m, t))
            rows.append(row)
    o3 = next((b for b in spl["blocks"] if b["name"].upper() == "O3"), None)
    no = next((b for b in spl["blocks"] if b["name"].upper() == "NO"), None)
    if o3 is not None and no is not None:
        delta_rows(inp, o3, no, rows, run_id)
    return pd.DataFrame(rows, columns=COMPARE_COLUMNS)


def check(ours, theirs_path):
    theirs = pd.read_csv(theirs_path, keep_default_na=False, na_values=[""])
    if len(theirs) != len(ours):
        print(f"rows: peer {len(ours)}, pkdtool {len(theirs)}")
        return 1

    def text(v):  # a cell as text: a side read as 1.0 is "1", an empty one ""
        return "" if pd.isna(v) else str(int(v)) if isinstance(v, float) else str(v)

    for c in ("species", "side", "source", "name"):
        if list(map(text, ours[c])) != list(map(text, theirs[c])):
            print(f"the {c} column differs from pkdtool's")
            return 1
    worst, where = 0.0, ""
    for i in range(len(ours)):
        for c in NUMBER_COLUMNS:
            a, b = float(ours[c].iloc[i]), float(theirs[c].iloc[i])
            if math.isnan(a) and math.isnan(b):
                continue
            if math.isnan(a) != math.isnan(b):
                diff = math.inf
            else:
                diff = abs(a - b) / max(abs(a), abs(b)) if a != b else 0.0
            if diff > worst:
                worst, where = diff, f"row {i + 1} ({ours['species'].iloc[i]}, " \
                    f"{ours['source'].iloc[i]}) {c}: peer {a!r}, pkdtool {b!r}"
    print(f"largest relative difference {worst:.3g}" + (f" at {where}" if where else ""))
    return 0 if worst <= TOLERANCE else 1


# ---- plot -------------------------------------------------------------------------------

def plot(inp, out):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FormatStrFormatter

    spl = inp.spl
    blocks = spl["blocks"]
    models = {}  # source: (index of the model in the order models first come, side)
    names = []
    for n, source in spl["models"].items():
        run, _, name = source.partition(";")
        if name not in names:
            names.append(name)
        models[n] = (names.index(name), 2 if run.endswith("B") else 1)
    # Each y axis from 0 to a tick above its values, as pkdtool frames a concentration.
    plt.rcParams["axes.autolimit_mode"] = "round_numbers"
    columns = min(3, len(blocks))
    rows = math.ceil(len(blocks) / columns)
    # pkdtool's page: 440 by 390 px a panel at 96 px an inch.
    # pkdtool's page at 96 px an inch: a heading of 46 px, then panels of 440 by 390 px, each
    # a plot area of 344 by 200 px 80 px from its left and 34 px from its top; margins of 12.
    width, height = columns * 440 + 24, rows * 390 + 46 + 12
    fig, axes = plt.subplots(rows, columns, figsize=(width / 96, height / 96), squeeze=False)
    fig.subplots_adjust(left=92 / width, right=1 - 28 / width, top=1 - 80 / height,
                        bottom=(12 + 156) / height, wspace=96 / 344, hspace=190 / 200)
    # The run's identifier heads the page (the export holds no header text).
    fig.suptitle(spl["runs"].get(1, ""), x=12 / width, y=1 - 12 / height, ha="left",
                 va="top", fontweight="bold", fontsize=12)
    xdig, ydig = spl["xdig"] or 0, spl["ydig"]
    unit = unit_of(spl["ylabel"])
    for ax, b in zip(axes.flat, blocks):
        ax.set_title(b["title"], loc="left", fontweight="bold", fontsize=11)
        # Values below 10^-3 ppm are shown in ppb (below 10^-6 in ppt), as pkdtool shows them.
        largest = 0.0
        for s in b["series"]:
            if s["kind"] == "data" and (c := inp.channel(s)) is not None:
                largest = max(largest, inp.measured(c, keep_flags=True)["value"].abs().max())
            elif s["kind"] == "model" and (m := inp.model(s)) is not None:
                largest = max(largest, m.iloc[:, 1].abs().max())
        scale, shown = 1.0, unit
        if unit.lower().startswith("ppm") and 0 < largest < 1e-3:
            scale = 1e6 if largest < 1e-6 else 1e3
            shown = ("ppt" if largest < 1e-6 else "ppb") + unit[3:]
        flag_marks = []
        for s in b["series"]:
            if s["kind"] == "data":
                channel = inp.channel(s)
                if channel is None:
                    continue
                pts = inp.measured(channel, keep_flags=True)
                side = s["side"] or int(inp.channels.get_group(channel)["side"].iloc[0])
                colour = MEASURED_COLOURS[1 if side == 2 else 0]
                ax.plot(pts["minutes"], pts["value"] * scale, color=colour, lw=1.2,
                        label=f"Side {side} (measured)" if side else "Measured")
                flagged = inp.channels.get_group(channel)
                flagged = flagged[flagged["flag"].str.strip() != ""]
                codes = ", ".join(sorted(flagged["flag"].str.strip().unique()))
                flag_marks.append((flagged["minutes"], flagged["value"] * scale, colour, codes))
            else:
                model = inp.model(s)
                if model is None or s["source"] not in models:
                    continue
                index, side = models[s["source"]]
                dash = DASHES[(1 if side == 2 else 0) + 2 * (index // len(MODEL_COLOURS) % 2)]
                ax.plot(model.iloc[:, 0], model.iloc[:, 1] * scale,
                        color=MODEL_COLOURS[index % len(MODEL_COLOURS)], lw=1.2, dashes=dash,
                        label=names[index] + (", side 2" if side == 2 else ""))
        for t, v, colour, codes in flag_marks:  # after the lines, in the legend's last row
            ax.plot(t, v, "D", ms=5, mfc="white", mec=colour, ls="none",
                    label=f"flagged: {codes}")
        ax.set_xlim(spl["xmin"], spl["xmax"])
        ax.set_ylim(bottom=0)
        ax.xaxis.set_major_formatter(FormatStrFormatter(f"%.{xdig}f"))
        if ydig is not None:
            ax.yaxis.set_major_formatter(FormatStrFormatter(f"%.{ydig}f"))
        ax.set_xlabel(spl["xlabel"])
        ax.set_ylabel(spl["ylabel"].replace(f"({unit})", f"({shown})"))
        ax.grid(color="#e4e4e4")
        ax.legend(loc="upper left", bbox_to_anchor=(-0.2, -0.2), fontsize=8, frameon=False)
    for ax in list(axes.flat)[len(blocks):]:
        ax.set_visible(False)
    fig.savefig(out, dpi=150)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("command", choices=["plot", "compare", "check"])
    p.add_argument("spl")
    p.add_argument("export")
    p.add_argument("pkdtool_csv", nargs="?")
    p.add_argument("--calc-dir", required=True)
    p.add_argument("-o", "--out", default="-")
    a = p.parse_intermixed_args()
    inp = Inputs(a.spl, a.export, a.calc_dir)
    if a.command == "plot":
        if a.out == "-":
            p.error("plot needs -o OUT.svg, OUT.png or OUT.pdf")
        plot(inp, a.out)
        return 0
    rows = compare_rows(inp)
    if a.command == "check":
        if not a.pkdtool_csv:
            p.error("check needs the CSV of pkdtool compare --csv")
        return check(rows, a.pkdtool_csv)
    rows.to_csv(sys.stdout if a.out == "-" else a.out, index=False, float_format="%.17g")
    return 0


if __name__ == "__main__":
    sys.exit(main())
