// The sample run of examples/site: run ABC123, a two-sided chamber run on day 1 from 09:30
// to 16:30, with three time sets, two instruments, missing values, a priority tie and a
// species that is not plotworthy. make_sample writes it as examples/site/runs/ABC123.PKD.
#pragma once

#include "PELKSUBS/PkdWriter.h"

namespace sample {

// Clock values are day * 10000 + hour * 100 + minute.
inline std::vector<int32_t> every(int32_t from_hhmm, int32_t to_hhmm, int minutes) {
    std::vector<int32_t> t;
    for (int m = (from_hhmm / 100) * 60 + from_hhmm % 100;
         m <= (to_hhmm / 100) * 60 + to_hhmm % 100; m += minutes)
        t.push_back(10000 + (m / 60) * 100 + m % 60);
    return t;
}

inline pelk::Channel channel(const char* name, int16_t side, int16_t pri, int16_t inst,
                             int16_t tset, std::vector<float> values, int16_t unit = 1) {
    pelk::Channel c;
    c.CHNAME = name;
    c.CHSIDE = side;
    c.CHPRI = pri;
    c.CHINST = inst;
    c.CHTSET = tset;
    c.CHUNIT = unit;
    c.values = std::move(values);
    return c;
}

inline pelk::RunDescription abc123() {
    constexpr float M = 9.9999E9f;  // missing value
    pelk::RunDescription r;
    r.RUNNUM = 10123;
    r.FMTTYP = 2;
    r.HTXT1 = "ABC123";
    r.HTXT2 = "Propene - NOx, dual chamber";
    r.HTXT3 = "Sample run";
    r.CLKA = 10930;  // day 1, 09:30
    r.CLKB = 11630;  // day 1, 16:30
    r.NSIDE = 2;
    r.timesets = {
        pelk::TimeSet{{}, every(900, 1630, 30)},   // 1: half-hourly, starts before the run
        pelk::TimeSet{{}, every(1000, 1600, 60)},  // 2: hourly
        pelk::TimeSet{{}, every(930, 1030, 10)},   // 3: ten-minute, first hour only
    };
    // Half-hourly ozone rising through the day; the 11:00 point on side 2 is missing.
    std::vector<float> o3a, o3b;
    for (int i = 0; i < 16; ++i) {
        o3a.push_back(0.01f * static_cast<float>(i * i) / 4.0f);
        o3b.push_back(i == 4 ? M : 0.008f * static_cast<float>(i * i) / 4.0f);
    }
    r.channels = {
        channel("O3", 1, 1, 1, 1, o3a),
        channel("O3", 2, 1, 1, 1, o3b),
        channel("O3", 1, 2, 2, 2, {0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}),  // backup
        channel("NO", 1, 1, 2, 2, {0.3f, 0.2f, 0.1f, 0.05f, 0.02f, 0.01f, 0.0f}),
        channel("NO", 2, 1, 2, 2, {0.3f, 0.25f, 0.15f, 0.1f, 0.05f, 0.02f, 0.01f}),
        // Two side-1 NO2 channels of priority 1: ambiguous, NO2 is left out on side 1.
        channel("NO2", 1, 1, 2, 2, {0.1f, 0.2f, 0.25f, 0.2f, 0.15f, 0.1f, 0.05f}),
        channel("NO2", 1, 1, 1, 2, {0.1f, 0.2f, 0.24f, 0.2f, 0.15f, 0.1f, 0.05f}),
        channel("NO2", 2, 1, 2, 2, {0.1f, 0.2f, 0.25f, 0.22f, 0.18f, 0.12f, 0.08f}),
        // Two of priority 3: the first is taken without a message.
        channel("HCHO", 1, 3, 0, 3, {0.0f, 0.001f, 0.002f, 0.004f, 0.006f, 0.008f, 0.01f}),
        channel("HCHO", 1, 3, 0, 3, {0.0f, 0.001f, 0.002f, 0.003f, 0.005f, 0.007f, 0.009f}),
        // Every value missing: not plotworthy.
        channel("PAN", 1, 1, 2, 2, {M, M, M, M, M, M, M}),
        channel("PROPENE", 2, 1, 0, 2, {0.5f, 0.45f, 0.38f, 0.3f, 0.22f, 0.15f, 0.1f}, 0),
        channel("TEMP", 1, 1, 0, 1, std::vector<float>(16, 300.0f)),
    };
    r.channels[0].flags = {{3, "CA"}, {12, "QC"}};
    pelk::Instrument uv;
    uv.INSTID = 3;
    uv.INSTNM = "UV-O3";
    uv.INSTDS = "UV photometric ozone analyser";
    pelk::Instrument cl;
    cl.INSTID = 7;
    cl.INSTNM = "CHEMILUM";
    cl.INSTDS = "Chemiluminescent NO-NOx analyser";
    r.instruments = {uv, cl};
    r.comments = {
        {'C', {}, "Lights on at 09:30; chamber temperature 300 K."},
        {'C', {}, "Side B ozone point at 11:00 lost in a calibration."},
        {'N', {}, "Propene injected on side B only."},
    };
    return r;
}

}  // namespace sample
