/*
 * Answers file and directory calls from one process-wide tree of nodes, reached through the global
 * tree pointer. A call that takes a path resolves it with walk into a Found (holding directory,
 * last name, node) and then acts on that directory's entries; open also puts the node in the
 * handle table, where handle looks it up for read, write and the rest. walk returns an error
 * number and leaves errno alone, so the mem calls pass it through fail while the memory helpers
 * return it as it is. reset_memory_fs makes the tree, so it must run, usually through
 * use_memory_fs(true), before any path is walked. Nothing here takes a lock.
 */
#include "recio/SysMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recio/Sys.h"

namespace recio::sys {
namespace mem {

// The functions below work on the tree whatever this says; turning it off leaves the tree and its
// handles as they stand.
bool active = false;

namespace {

// A file, a directory or a symbolic link. A file lives as long as a name or a handle holds
// it, so a scratch file removed at once stays readable through its handle.
struct Node {
    mode_t mode = 0;   // type and permission bits
    std::string data;  // a file's bytes, a link's target
    ino_t ino = 0;
    bool linkable = false;  // made with no name (O_TMPFILE), to be given one
    // Ordered, so listings come out sorted; the transparent std::less<> lets walk look up a
    // string_view without building a string.
    std::map<std::string, std::shared_ptr<Node>, std::less<>> entries;  // a directory's
};
using NodePtr = std::shared_ptr<Node>;

// A slot with a null node is free. Access rights are fixed when the handle is opened, and pos may
// lie past the end of the data.
struct Handle {
    NodePtr node;
    off_t pos = 0;
    bool readable = false, writable = false;
};

// The tree's /dev/null: one handle, the first, that every open of the name gets and that
// outlives the resets; it takes every write, reads as empty and is never closed.
constexpr int NULL_HANDLE = FD_BASE;

// A snapshot of a directory taken by opendir: three parallel lists, the place of the next entry,
// and the one dirent that readdir fills again for each call. Its address serves as the DIR*.
struct Listing {
    std::vector<std::string> names;
    std::vector<ino_t> inos;
    std::vector<unsigned char> types;
    std::size_t next = 0;
    dirent entry{};
};

// The whole tree; the root is the current directory too.
struct Tree {
    NodePtr root;
    std::vector<Handle> handles;
    // Held by pointer so that a Listing keeps its address, which callers hold as a DIR*, when the
    // vector grows or shrinks.
    std::vector<std::unique_ptr<Listing>> listings;
    // Not set back by reset_memory_fs, so a node made after a reset does not share a number with
    // one made before.
    ino_t next_ino = 1;
    mode_t umask = 022;
    uid_t uid = 0;
    gid_t gid = 0;
};
Tree* tree = nullptr;

// The node belongs to no directory yet: the caller enters it under a name or gives it to a handle,
// or it goes away with the last pointer. Needs the tree, for the inode number.
NodePtr make_node(mode_t mode) {
    auto n = std::make_shared<Node>();
    n->mode = mode;
    n->ino = tree->next_ino++;
    return n;
}

// The permission bits apply as they do to the owner who is not the superuser.
bool allows(const Node& n, int what) {
    // F_OK is 0 and so passes all three tests: access then asks only whether the path leads to
    // something.
    return ((what & R_OK) == 0 || (n.mode & S_IRUSR)) &&
           ((what & W_OK) == 0 || (n.mode & S_IWUSR)) && ((what & X_OK) == 0 || (n.mode & S_IXUSR));
}

int fail(int e) {
    errno = e;
    return -1;
}

// Where a path leads: the directory that holds its last name, the name and what has it
// (null when nothing has). A path of directories only ("/", ".", "RUNS/") leads to the
// last of them, with no name.
struct Found {
    // Not owning: good only until the tree changes. When node is null after a successful walk, dir
    // is set, which the creating calls rely on.
    Node* dir = nullptr;
    std::string name;
    NodePtr node;
};

// Counted over one whole walk: the 40th link is still followed, the 41st gives ELOOP, which ends a
// loop of links.
constexpr int MAX_LINKS = 40;

// A missing last name is no error, so that callers can create it: for "a/b/c" with no c, the
// result is 0 with dir b, name "c" and a null node. A missing name before the last gives ENOENT.
int walk(const char* path, bool follow_last, Found& f) {
    if (!path || !*path) return ENOENT;
    if (std::strlen(path) >= PATH_MAX) return ENAMETOOLONG;
    std::string rest = path;
    // The directories walked through, each as its entry holds it (the tree does not change
    // during a walk); kept from walk to walk, so that a walk allocates no list of its own.
    thread_local std::vector<const NodePtr*> dirs;
    // Each walk starts at the root, with or without a leading slash. The pointers lead into map
    // entries, which stay in place while the tree is unchanged.
    dirs.assign(1, &tree->root);
    int links = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < rest.size() && rest[at] == '/') ++at;
        if (at >= rest.size()) break;
        std::size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        const std::string_view name = std::string_view(rest).substr(at, end - at);
        std::size_t after = end;
        while (after < rest.size() && rest[after] == '/') ++after;
        // Slashes after the last name do not make it a middle one: for "RUNS/", end is 4 and after
        // is 5, the size, so last and trailing_slash are both true.
        const bool last = after >= rest.size();
        const bool trailing_slash = end < rest.size();
        at = end;
        Node& dir = **dirs.back();
        // Also catches a file used as a directory: in "f/x" the file f is pushed like any middle
        // name and refused here, when x is looked up.
        if (!S_ISDIR(dir.mode)) return ENOTDIR;
        if (!allows(dir, X_OK)) return EACCES;
        if (name.size() > NAME_MAX) return ENAMETOOLONG;
        if (name == ".") continue;
        if (name == "..") {
            // At the root, ".." stays at the root.
            if (dirs.size() > 1) dirs.pop_back();
            continue;
        }
        const auto it = dir.entries.find(name);
        const NodePtr* child = it == dir.entries.end() ? nullptr : &it->second;
        // A link in the middle of a path or before a slash is followed in any case; only a bare
        // last name depends on follow_last.
        if (child && S_ISLNK((*child)->mode) && (!last || follow_last || trailing_slash)) {
            if (++links > MAX_LINKS) return ELOOP;
            const std::string target = (*child)->data;
            std::string next = target;
            // Puts the unread rest of the path behind the target: "l/x" with l leading to "d/e"
            // becomes "d/e//x", and the doubled slash is skipped. name points into the old rest,
            // so it must not be used after the move below.
            if (!last || trailing_slash) next.append("/").append(rest, at);
            rest = std::move(next);
            at = 0;
            // A relative target goes on from the directory holding the link, which is still the
            // last in dirs.
            if (!target.empty() && target[0] == '/') dirs.resize(1);
            continue;
        }
        // An existing directory with a slash after it is left to the end of the loop, which
        // reports no name. A free name with a slash still ends here, so mkdir("new/") works.
        if (last && !(trailing_slash && child && S_ISDIR((*child)->mode))) {
            if (trailing_slash && child) return ENOTDIR;
            f.dir = &dir;
            f.name = name;
            f.node = child ? *child : nullptr;
            return 0;
        }
        if (!child) return ENOENT;
        dirs.push_back(child);
    }
    // Reached when no name is left to report; the null dir is what makes rename answer EBUSY and
    // unlink EISDIR.
    f.node = *dirs.back();
    f.dir = nullptr;
    return 0;
}

// Null for a closed slot or a number never given. The pointer leads into a vector, so it must not
// be kept across new_handle, which may move the slots.
Handle* handle(int fd) {
    if (!tree || fd < FD_BASE) return nullptr;
    const std::size_t i = static_cast<std::size_t>(fd - FD_BASE);
    if (i >= tree->handles.size() || !tree->handles[i].node) return nullptr;
    return &tree->handles[i];
}

int new_handle(NodePtr node, bool readable, bool writable) {
    // Slot 0 is NULL_HANDLE's. The lowest free slot is taken, so a closed handle's number comes
    // back with a later open.
    std::size_t i = 1;
    while (i < tree->handles.size() && tree->handles[i].node) ++i;
    if (i == tree->handles.size()) tree->handles.emplace_back();
    tree->handles[i] = Handle{std::move(node), 0, readable, writable};
    return FD_BASE + static_cast<int>(i);
}

void fill(const Node& n, struct stat* st) {
    *st = {};
    st->st_dev = 1;
    st->st_ino = n.ino;
    st->st_mode = n.mode;
    st->st_nlink = 1;
    st->st_uid = tree->uid;
    st->st_gid = tree->gid;
    st->st_size = S_ISDIR(n.mode) ? 4096 : static_cast<off_t>(n.data.size());
    st->st_blksize = 4096;
    // Rounded up to blocks of 512 bytes: a size of 1000 gives 1511 / 512 = 2, a size of 0 gives 0.
    st->st_blocks = (st->st_size + 511) / 512;
}

int stat_of(const char* path, bool follow, struct stat* st) {
    Found f;
    if (const int e = walk(path, follow, f)) return fail(e);
    if (!f.node) return fail(ENOENT);
    fill(*f.node, st);
    return 0;
}

}  // namespace

// Goes by the spelling alone: "/dev/tty" is the system's, while "/dev" and "dev/tty" belong to the
// tree.
bool is_path(const char* path) {
    return std::strncmp(path, "/dev/", 5) != 0 || std::strcmp(path, "/dev/null") == 0;
}

// Only compares addresses and never reads through d, so a DIR* from the system can be asked about
// too.
bool is_dir_handle(DIR* d) {
    if (!tree) return false;
    for (const auto& l : tree->listings)
        if (reinterpret_cast<DIR*>(l.get()) == d) return true;
    return false;
}

// Checks run before changes: a refused open neither creates a file nor empties one.
int open(const char* path, int flags, mode_t mode) {
    if (std::strcmp(path, "/dev/null") == 0) return NULL_HANDLE;
    const bool create = (flags & O_CREAT) != 0;
    const bool exclusive = create && (flags & O_EXCL) != 0;
    Found f;
    // With O_CREAT and O_EXCL, or with O_NOFOLLOW, a link in last place is found itself and
    // refused below (EEXIST or ELOOP). Otherwise it is followed, so O_CREAT on a link to a missing
    // file creates the link's target.
    if (const int e = walk(path, !exclusive && !(flags & O_NOFOLLOW), f)) return fail(e);
    const int access_mode = flags & O_ACCMODE;
    const bool readable = access_mode == O_RDONLY || access_mode == O_RDWR;
    const bool writable = access_mode == O_WRONLY || access_mode == O_RDWR;
    // O_TMPFILE may be made of several bits, among them O_DIRECTORY's, so all of them must be
    // present; testing for any would catch a plain directory open.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        // A file with no name, in the directory path names.
        if (!f.node) return fail(ENOENT);
        if (!S_ISDIR(f.node->mode)) return fail(ENOTDIR);
        if (!writable) return fail(EINVAL);
        if (!allows(*f.node, W_OK | X_OK)) return fail(EACCES);
        // With a umask of 022, a mode of 0666 gives 0644.
        NodePtr n = make_node(S_IFREG | (mode & 07777 & ~tree->umask));
        n->linkable = (flags & O_EXCL) == 0;
        return new_handle(std::move(n), readable, writable);
    }
    if (!f.node) {
        if (!create) return fail(ENOENT);
        if (!allows(*f.dir, W_OK)) return fail(EACCES);
        NodePtr n = make_node(S_IFREG | (mode & 07777 & ~tree->umask));
        f.dir->entries[f.name] = n;
        // The new file's own bits are not asked: a file created with mode 0400 can still be
        // written through this handle.
        return new_handle(std::move(n), readable, writable);
    }
    if (exclusive) return fail(EEXIST);
    Node& n = *f.node;
    if (S_ISLNK(n.mode)) return fail(ELOOP);
    if ((flags & O_DIRECTORY) && !S_ISDIR(n.mode)) return fail(ENOTDIR);
    if (S_ISDIR(n.mode) && writable) return fail(EISDIR);
    if ((readable && !allows(n, R_OK)) || (writable && !allows(n, W_OK))) return fail(EACCES);
    if ((flags & O_TRUNC) && writable) n.data.clear();
    return new_handle(f.node, readable, writable);
}

ssize_t read(int fd, void* buf, std::size_t n) {
    Handle* h = handle(fd);
    if (!h || !h->readable) return fail(EBADF);
    if (fd == NULL_HANDLE) return 0;
    if (S_ISDIR(h->node->mode)) return fail(EISDIR);
    const std::string& d = h->node->data;
    // Covers a position past the end too, and keeps the subtraction below from wrapping around.
    if (static_cast<std::size_t>(h->pos) >= d.size()) return 0;
    // With 10 bytes, pos 8 and n 4, k is 2 and pos becomes 10; the next read returns 0.
    const std::size_t k = std::min(n, d.size() - static_cast<std::size_t>(h->pos));
    std::memcpy(buf, d.data() + h->pos, k);
    h->pos += static_cast<off_t>(k);
    return static_cast<ssize_t>(k);
}

ssize_t write(int fd, const void* buf, std::size_t n) {
    Handle* h = handle(fd);
    if (!h || !h->writable) return fail(EBADF);
    if (fd == NULL_HANDLE) return static_cast<ssize_t>(n);
    std::string& d = h->node->data;
    const std::size_t at = static_cast<std::size_t>(h->pos);
    if (at == d.size()) {
        if (n > 0) d.append(static_cast<const char*>(buf), n);  // one copy, no zero fill
    } else {
        // Writing past the end fills the gap with zero bytes: 4 bytes of data, pos 6 and n 3 give
        // 9 bytes, of which 4 and 5 are zero. A write inside the data keeps what lies behind it.
        if (d.size() < at + n) d.resize(at + n);
        if (n > 0) std::memcpy(d.data() + at, buf, n);
    }
    h->pos += static_cast<off_t>(n);
    return static_cast<ssize_t>(n);
}

int close(int fd) {
    Handle* h = handle(fd);
    if (!h) return fail(EBADF);
    // Frees the slot and drops its hold on the node; a file with no name left goes away with its
    // last handle.
    if (fd != NULL_HANDLE) *h = Handle{};
    return 0;
}

int ftruncate(int fd, off_t length) {
    Handle* h = handle(fd);
    if (!h) return fail(EBADF);
    // The type test refuses NULL_HANDLE, a character device, as well.
    if (!h->writable || !S_ISREG(h->node->mode) || length < 0) return fail(EINVAL);
    // Growing adds zero bytes. No handle's position moves, so one may now lie past the end.
    h->node->data.resize(static_cast<std::size_t>(length));
    return 0;
}

off_t lseek(int fd, off_t offset, int whence) {
    Handle* h = handle(fd);
    if (!h) return fail(EBADF);
    if (fd == NULL_HANDLE) return 0;
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = h->pos;
    else if (whence == SEEK_END)
        base = static_cast<off_t>(h->node->data.size());
    else if (whence != SEEK_SET)
        return fail(EINVAL);
    // Refuses a negative result before adding: from base 10, an offset of -11 fails and -10 gives
    // 0. A position past the end is allowed; write fills the gap.
    if (offset < -base) return fail(EINVAL);
    h->pos = base + offset;
    return h->pos;
}

int fstat(int fd, struct stat* st) {
    Handle* h = handle(fd);
    if (!h) return fail(EBADF);
    fill(*h->node, st);
    return 0;
}

// There is nothing to flush, so only the handle is checked.
int fsync(int fd) {
    return handle(fd) ? 0 : fail(EBADF);
}

int fchmod(int fd, mode_t mode) {
    Handle* h = handle(fd);
    if (!h) return fail(EBADF);
    // Keeps the type bits. Handles already open keep the rights they were opened with.
    h->node->mode = (h->node->mode & S_IFMT) | (mode & 07777);
    return 0;
}

int stat(const char* path, struct stat* st) {
    return stat_of(path, true, st);
}

int lstat(const char* path, struct stat* st) {
    return stat_of(path, false, st);
}

int access(const char* path, int mode) {
    Found f;
    if (const int e = walk(path, true, f)) return fail(e);
    if (!f.node) return fail(ENOENT);
    return allows(*f.node, mode) ? 0 : fail(EACCES);
}

// A target longer than n is cut without an error; the result is the number of bytes copied.
ssize_t readlink(const char* path, char* buf, std::size_t n) {
    Found f;
    if (const int e = walk(path, false, f)) return fail(e);
    if (!f.node) return fail(ENOENT);
    if (!S_ISLNK(f.node->mode)) return fail(EINVAL);
    // As the system's, with no zero byte after it.
    return static_cast<ssize_t>(f.node->data.copy(buf, n));
}

int link(int fd, const char* path) {
    Handle* h = handle(fd);
    if (!h) return fail(EBADF);
    // Set only on files opened with O_TMPFILE and no O_EXCL; it is not cleared here, so the same
    // file can be given further names.
    if (!h->node->linkable) return fail(ENOENT);
    Found f;
    if (const int e = walk(path, false, f)) return fail(e);
    if (f.node || !f.dir) return fail(EEXIST);
    if (!allows(*f.dir, W_OK)) return fail(EACCES);
    // Name and handle share one node, so later writes through the handle show under the name.
    f.dir->entries[f.name] = h->node;
    return 0;
}

// Neither path's last link is followed: the link itself is moved or replaced.
int rename(const char* from, const char* to) {
    Found a, b;
    if (const int e = walk(from, false, a)) return fail(e);
    if (!a.node) return fail(ENOENT);
    if (!a.dir) return fail(EBUSY);
    if (const int e = walk(to, false, b)) return fail(e);
    if (!b.dir) return fail(EBUSY);
    if (!allows(*a.dir, W_OK) || !allows(*b.dir, W_OK)) return fail(EACCES);
    // Two names of one file, or a name moved onto itself: success with both left in place. Without
    // this, the erase below would drop the first name.
    if (b.node == a.node) return 0;
    if (b.node) {
        const bool from_dir = S_ISDIR(a.node->mode), to_dir = S_ISDIR(b.node->mode);
        if (to_dir && !from_dir) return fail(EISDIR);
        if (from_dir && !to_dir) return fail(ENOTDIR);
        if (to_dir && !b.node->entries.empty()) return fail(ENOTEMPTY);
    }
    NodePtr moved = a.node;
    a.dir->entries.erase(a.name);
    // Takes the place of whatever had the name; a replaced file lives on while a handle holds it.
    b.dir->entries[b.name] = std::move(moved);
    return 0;
}

// Takes files and links, not directories; memory::remove takes empty directories as well.
int unlink(const char* path) {
    Found f;
    if (const int e = walk(path, false, f)) return fail(e);
    if (!f.node) return fail(ENOENT);
    if (!f.dir || S_ISDIR(f.node->mode)) return fail(EISDIR);
    if (!allows(*f.dir, W_OK)) return fail(EACCES);
    f.dir->entries.erase(f.name);
    return 0;
}

int mkdir(const char* path, mode_t mode) {
    Found f;
    if (const int e = walk(path, false, f)) return fail(e);
    if (f.node) return fail(EEXIST);
    // dir is set here, since a walk that ends without a name always has a node and was answered
    // with EEXIST.
    if (!allows(*f.dir, W_OK)) return fail(EACCES);
    f.dir->entries[f.name] = make_node(S_IFDIR | (mode & 07777 & ~tree->umask));
    return 0;
}

// The names are copied now, so entries added or removed before closedir do not disturb a reading
// under way.
DIR* opendir(const char* path) {
    Found f;
    if (const int e = walk(path, true, f)) return fail(e), nullptr;
    if (!f.node) return fail(ENOENT), nullptr;
    if (!S_ISDIR(f.node->mode)) return fail(ENOTDIR), nullptr;
    if (!allows(*f.node, R_OK)) return fail(EACCES), nullptr;
    auto l = std::make_unique<Listing>();
    for (const char* dot : {".", ".."}) {
        l->names.emplace_back(dot);
        l->inos.push_back(f.node->ino);
        l->types.push_back(DT_DIR);
    }
    for (const auto& [name, n] : f.node->entries) {
        l->names.push_back(name);
        l->inos.push_back(n->ino);
        l->types.push_back(S_ISDIR(n->mode) ? DT_DIR : S_ISLNK(n->mode) ? DT_LNK : DT_REG);
    }
    DIR* d = reinterpret_cast<DIR*>(l.get());
    tree->listings.push_back(std::move(l));
    return d;
}

dirent* readdir(DIR* d) {
    Listing* l = reinterpret_cast<Listing*>(d);
    // errno is left as it was, so a caller that cleared it first can tell the end from a failure.
    if (l->next >= l->names.size()) return nullptr;
    const std::size_t i = l->next++;
    l->entry = {};
    l->entry.d_ino = l->inos[i];
    l->entry.d_type = l->types[i];
    // The size plus one brings the closing zero byte along. walk refuses names longer than
    // NAME_MAX, so none of that length enters the tree.
    std::memcpy(l->entry.d_name, l->names[i].c_str(), l->names[i].size() + 1);
    return &l->entry;
}

int closedir(DIR* d) {
    auto& ls = tree->listings;
    // Destroys the Listing, and with it the dirent that readdir last returned.
    ls.erase(std::remove_if(ls.begin(), ls.end(),
                            [d](const auto& l) { return reinterpret_cast<DIR*>(l.get()) == d; }),
             ls.end());
    return 0;
}

}  // namespace mem

void use_memory_fs(bool on) {
    mem::active = on;
    // Turning it on while it is already on empties the tree as well.
    if (on) reset_memory_fs();
}

bool memory_fs() {
    return mem::active;
}

void reset_memory_fs() {
    using namespace mem;
    // Only the first call makes the tree and reads the umask and the ids; a later change of the
    // process's umask is not seen.
    if (!tree) {
        tree = new Tree;
        // The umask can be read only by setting it, so it is put back at once.
        tree->umask = ::umask(0);
        ::umask(tree->umask);
        tree->uid = ::getuid();
        tree->gid = ::getgid();
    }
    tree->handles.clear();
    tree->listings.clear();
    // Must come first after the clear, so that it gets slot 0, the one NULL_HANDLE stands for. Its
    // node is in no directory; open knows the device by its path.
    tree->handles.push_back(Handle{make_node(S_IFCHR | 0666), 0, true, true});
    tree->root = make_node(S_IFDIR | 0755);
}

namespace memory {

// mode counts only for a file created here, less the umask; an existing file keeps its bits and
// must allow writing.
int put(const char* path, std::string_view bytes, mode_t mode) {
    const int fd = mem::open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return errno;
    mem::write(fd, bytes.data(), bytes.size());
    mem::close(fd);
    return 0;
}

// A missing file leaves bytes as it was. A directory opens but fails in read, so the result is
// false after bytes has been resized.
bool get(const char* path, std::string& bytes) {
    const int fd = mem::open(path, O_RDONLY, 0);
    if (fd < 0) return false;
    struct stat st;
    mem::fstat(fd, &st);
    bytes.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t n = mem::read(fd, bytes.data(), bytes.size());
    mem::close(fd);
    if (n < 0) return false;
    bytes.resize(static_cast<std::size_t>(n));
    return true;
}

int make_dir(const char* path, mode_t mode) {
    return mem::mkdir(path, mode) == 0 ? 0 : errno;
}

// The target is stored as given and may lead nowhere. The holding directory need not be writable,
// unlike for mem::link.
int make_link(const char* target, const char* path) {
    mem::Found f;
    if (const int e = mem::walk(path, false, f)) return e;
    if (f.node) return EEXIST;
    mem::NodePtr n = mem::make_node(S_IFLNK | 0777);
    n->data = target;
    f.dir->entries[f.name] = std::move(n);
    return 0;
}

int set_mode(const char* path, mode_t mode) {
    mem::Found f;
    if (const int e = mem::walk(path, true, f)) return e;
    if (!f.node) return ENOENT;
    f.node->mode = (f.node->mode & S_IFMT) | (mode & 07777);
    return 0;
}

// The last link is not followed, so a link that leads nowhere still exists.
bool exists(const char* path) {
    mem::Found f;
    return mem::walk(path, false, f) == 0 && f.node;
}

// Empty both for an empty directory and for a path that leads to none.
std::vector<std::string> list(const char* dir) {
    std::vector<std::string> names;
    mem::Found f;
    if (mem::walk(dir, true, f) != 0 || !f.node || !S_ISDIR(f.node->mode)) return names;
    for (const auto& e : f.node->entries) names.push_back(e.first);
    return names;
}

int remove(const char* path) {
    mem::Found f;
    if (const int e = mem::walk(path, false, f)) return e;
    // A path with no last name, such as "/" or "d/", has no dir to erase from and gives ENOENT
    // too.
    if (!f.node || !f.dir) return ENOENT;
    if (S_ISDIR(f.node->mode) && !f.node->entries.empty()) return ENOTEMPTY;
    f.dir->entries.erase(f.name);
    return 0;
}

}  // namespace memory
}  // namespace recio::sys
