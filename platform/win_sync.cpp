// Named mutexes on lock files and the cross-process window look-up on a
// Unix socket per process, both in a private runtime folder.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win_handle.h"
#include "win_sync.h"
#include "win_window.h"

namespace {

thread_local DWORD t_dwLastError = ERROR_SUCCESS;

std::mutex g_dirLock;
std::string g_strDirOverride;

struct SMutex : VrnKernelObject {
    // Stays -1 for an unnamed mutex. An open descriptor does not mean the lock is held:
    // CreateMutexA also returns a handle when another one has it.
    int fd = -1;
    ~SMutex() override
    {
        if (fd >= 0)
            ::close(fd); // releases the lock if this handle held it
    }
};

// The lock file's name: the mutex name's bytes in hexadecimal, so that any
// Shift-JIS name becomes a safe file name.
std::string LockPath(const std::string& dir, LPCSTR name)
{
    std::string s = dir + "/mutex-";
    char hex[3];
    // Each byte takes two digits, so "ab" gives mutex-6162.lock. The limit counts the folder and
    // prefix too and stops the name once the path reaches 200 characters.
    for (const char* p = name; *p && s.size() < 200; ++p) {
        std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(*p));
        s += hex;
    }
    return s + ".lock";
}

bool PrivateDir(const std::string& dir, bool create)
{
    // The result is ignored because the folder usually exists already; the checks below decide.
    if (create)
        ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails the directory test even when it points
    // to a folder.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Somebody else's folder, or one others can write into, is not ours.
    return st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

// An flock belongs to the open file, not the process, so two handles opened separately conflict
// even within one process.
bool TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// ---- the instance server ----

struct SPublished {
    HWND hWnd;
    std::string className;
    std::string title;
};

// The address of this object serves as the HWND for another process's window. Entries are held by
// unique_ptr and not removed, so the address stays valid when g_remotes grows.
struct SRemoteWindow {
    std::string socketPath;
    // The window's handle value in the other process; here it is only sent back.
    uint64_t id;
};

std::mutex g_pubLock;
std::vector<SPublished> g_published;
std::vector<HWND> g_raiseRequests;
// Counts accepted raise requests and is not lowered when they are taken. Atomic because it is read
// without g_pubLock.
std::atomic<int> g_nRaiseCount{0};
std::vector<std::unique_ptr<SRemoteWindow>> g_remotes;

std::mutex g_serverLock;
std::thread g_server;
int g_nListenFd = -1;
int g_nWakePipe[2] = {-1, -1};
std::string g_strSocketPath;

std::string Lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The kernel supplies the peer's user id, so the other side cannot claim a different one. Both the
// server and Connect check it.
bool SameUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// A stream may deliver less than was asked for, hence the loop. A closed connection, an error or a
// timeout gives false; n == 0 succeeds at once.
bool ReadAll(int fd, void* buf, size_t n)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const void* buf, size_t n)
{
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end
        // the program.
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Limits the class and the title separately, so the longest request is 6 + 1024 + 1024 = 2054
// bytes.
constexpr size_t kMaxField = 1024;

void Serve(int fd)
{
    // One thread serves the clients in turn, so a silent one must not hold up the rest: each
    // receive waits at most a second.
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    if (!SameUser(fd))
        return;
    uint8_t buf[kMaxInstanceRequest];
    size_t n = 0;
    for (;;) {
        // Negative means malformed, 0 means more bytes are needed, and a positive size is a whole
        // request. One request is answered per connection.
        int size = VrnInstanceRequestSize(buf, n);
        if (size < 0)
            return;
        if (size > 0) {
            std::string answer = VrnAnswerInstanceRequest(buf, static_cast<size_t>(size));
            WriteAll(fd, answer.data(), answer.size());
            return;
        }
        ssize_t r = ::recv(fd, buf + n, sizeof(buf) - n, 0);
        if (r <= 0)
            return;
        n += static_cast<size_t>(r);
    }
}

void ServerLoop(int listenFd, int wakeFd)
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before the listening socket, so a stop request wins over a waiting client.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                Serve(c);
                ::close(c);
            }
        }
    }
}

// Returns a connected descriptor the caller must close, or -1.
int Connect(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        ::close(fd);
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || !SameUser(fd)) {
        if (errno == ECONNREFUSED)
            ::unlink(path.c_str()); // left behind by a process that is gone
        ::close(fd);
        return -1;
    }
    // Keeps a hung process from blocking FindWindowA or a raise request indefinitely.
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    return fd;
}

std::vector<std::string> OtherSockets()
{
    std::vector<std::string> v;
    std::string dir = VrnRuntimeDir();
    if (dir.empty())
        return v;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return v;
    std::string mine;
    {
        std::lock_guard<std::mutex> lock(g_serverLock);
        // Our own socket is left out, since FindWindowA has already searched the local windows.
        mine = g_strSocketPath;
    }
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // The prefix and suffix take 5 characters each, so more than 10 means there is something
        // between them.
        if (n.rfind("inst-", 0) == 0 && n.size() > 10 && n.compare(n.size() - 5, 5, ".sock") == 0) {
            std::string path = dir + "/" + n;
            if (path != mine)
                v.push_back(path);
        }
    }
    ::closedir(d);
    return v;
}

} // namespace

// Kept per thread and set by CreateMutexA and OpenMutexA, so it must be read on the thread that
// made the call and before the next such call.
DWORD VrnSyncLastError() { return t_dwLastError; }

// Request: 'F', flags (1 = class given, 2 = title given), two 16-bit
// lengths, the class and the title; answer: the 8-byte window id (0 = none).
// 'R', 8-byte id; answer: one byte, 1 = raised.
int VrnInstanceRequestSize(const uint8_t* p, size_t n)
{
    if (n == 0)
        return 0;
    if (p[0] == 'R')
        return n >= 9 ? 9 : 0;
    if (p[0] != 'F')
        return -1;
    if (n < 6)
        return 0;
    if (p[1] > 3)
        return -1;
    // Lengths are sent low byte first: 0x2C, 0x01 is 300.
    size_t lc = p[2] | (p[3] << 8), lt = p[4] | (p[5] << 8);
    if (lc > kMaxField || lt > kMaxField)
        return -1;
    size_t total = 6 + lc + lt;
    // The size covers the first request only and may be less than n. A class of 3 and a title of 5
    // bytes give 6 + 3 + 5 = 14.
    return n >= total ? static_cast<int>(total) : 0;
}

std::string VrnAnswerInstanceRequest(const uint8_t* p, size_t n)
{
    // The buffer must hold exactly one complete request; anything else gets an empty answer.
    if (VrnInstanceRequestSize(p, n) != static_cast<int>(n) || n == 0)
        return {};
    if (p[0] == 'F') {
        size_t lc = p[2] | (p[3] << 8), lt = p[4] | (p[5] << 8);
        std::string cls(reinterpret_cast<const char*>(p + 6), lc);
        std::string title(reinterpret_cast<const char*>(p + 6 + lc), lt);
        uint64_t id = 0;
        {
            std::lock_guard<std::mutex> lock(g_pubLock);
            for (const auto& w : g_published) {
                // Only criteria whose flag is set are compared, the class without regard to ASCII
                // case and the title exactly. With no flag set the first published window matches.
                if ((p[1] & 1) && Lower(w.className) != Lower(cls))
                    continue;
                if ((p[1] & 2) && w.title != title)
                    continue;
                id = reinterpret_cast<uintptr_t>(w.hWnd);
                break;
            }
        }
        return std::string(reinterpret_cast<const char*>(&id), sizeof(id));
    }
    uint64_t id = 0;
    std::memcpy(&id, p + 1, sizeof(id));
    char ok = 0;
    {
        std::lock_guard<std::mutex> lock(g_pubLock);
        for (const auto& w : g_published) {
            // The received id is only compared with published handles, never used as a pointer, so
            // an unknown or closed window just answers 0.
            if (reinterpret_cast<uintptr_t>(w.hWnd) == id && id != 0) {
                // This runs on the server thread, so the window is queued here and raised by the
                // thread that calls VrnTakeRaiseRequests.
                g_raiseRequests.push_back(w.hWnd);
                ++g_nRaiseCount;
                ok = 1;
                break;
            }
        }
    }
    return std::string(1, ok);
}

void VrnSetRuntimeDir(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_strDirOverride = dir;
}

std::string VrnRuntimeDir()
{
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(g_dirLock);
        dir = g_strDirOverride;
    }
    // An override that fails the check gives an empty string; the default places are not tried
    // instead.
    if (!dir.empty())
        return PrivateDir(dir, true) ? dir : std::string();
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x && PrivateDir(x, false)) {
        dir = std::string(x) + "/vrn";
        if (PrivateDir(dir, true))
            return dir;
    }
    dir = "/tmp/vrn-" + std::to_string(::getuid());
    if (PrivateDir(dir, true))
        return dir;
    std::fprintf(stderr, "vrn: no private runtime folder (%s is not ours); single instance is not enforced\n",
                 dir.c_str());
    return {};
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name)
{
    t_dwLastError = ERROR_SUCCESS;
    auto m = std::make_unique<SMutex>();
    if (!name || !*name)
        return m.release(); // unnamed: a private object
    std::string dir = VrnRuntimeDir();
    if (dir.empty()) {
        t_dwLastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
    // after this process ends. O_NOFOLLOW refuses a symbolic link in the file's place.
    m->fd = ::open(LockPath(dir, name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m->fd < 0) {
        t_dwLastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // A handle is returned even so; the caller learns from VrnSyncLastError that it was not first.
    // The file itself stays on disk, as only the lock counts.
    if (!TryLock(m->fd))
        t_dwLastError = ERROR_ALREADY_EXISTS; // another handle holds it
    return m.release();
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name)
{
    t_dwLastError = ERROR_FILE_NOT_FOUND;
    if (!name || !*name)
        return nullptr;
    std::string dir = VrnRuntimeDir();
    if (dir.empty())
        return nullptr;
    int fd = ::open(LockPath(dir, name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    // Getting the lock proves that no one held it, and closing the descriptor gives it up again.
    if (TryLock(fd)) {
        // Nobody holds it: a file left by an instance that has ended.
        ::close(fd);
        return nullptr;
    }
    auto m = std::make_unique<SMutex>();
    m->fd = fd;
    t_dwLastError = ERROR_SUCCESS;
    return m.release();
}

// Leaves the file lock in place; that ends when the SMutex is destroyed.
BOOL ReleaseMutex(HANDLE h) { return h ? TRUE : FALSE; }

void VrnPublishWindow(HWND h, const std::string& className, const std::string& title)
{
    std::lock_guard<std::mutex> lock(g_pubLock);
    for (auto& p : g_published)
        if (p.hWnd == h) {
            p.className = className;
            p.title = title;
            return;
        }
    g_published.push_back({h, className, title});
}

void VrnUnpublishWindow(HWND h)
{
    std::lock_guard<std::mutex> lock(g_pubLock);
    for (size_t i = 0; i < g_published.size(); ++i)
        if (g_published[i].hWnd == h) {
            g_published.erase(g_published.begin() + static_cast<long>(i));
            break;
        }
    // Drops waiting requests too, so pfnRaise is not called later for a window that was withdrawn.
    // The index stays put after an erase, because the next entry moves into its place.
    for (size_t i = 0; i < g_raiseRequests.size();)
        if (g_raiseRequests[i] == h)
            g_raiseRequests.erase(g_raiseRequests.begin() + static_cast<long>(i));
        else
            ++i;
}

void VrnTakeRaiseRequests(void (*pfnRaise)(HWND))
{
    std::vector<HWND> todo;
    {
        std::lock_guard<std::mutex> lock(g_pubLock);
        // Swapping empties the queue and lets pfnRaise run without g_pubLock, so it may publish or
        // unpublish windows without a deadlock.
        todo.swap(g_raiseRequests);
    }
    for (HWND h : todo)
        pfnRaise(h);
}

int VrnRaiseRequestCount() { return g_nRaiseCount; }

void VrnStartInstanceServer()
{
    std::lock_guard<std::mutex> lock(g_serverLock);
    if (g_server.joinable())
        return;
    std::string dir = VrnRuntimeDir();
    if (dir.empty())
        return;
    // The process id makes the name unique among running processes. A file left under the same id
    // is unlinked below, as bind fails on an existing path.
    std::string path = dir + "/inst-" + std::to_string(::getpid()) + ".sock";
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(addr.sun_path)) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0 ||
        ::pipe2(g_nWakePipe, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "vrn: cannot answer other instances: %s\n", std::strerror(errno));
        ::close(fd);
        return;
    }
    ::chmod(path.c_str(), 0600);
    g_nListenFd = fd;
    g_strSocketPath = path;
    // The thread gets its descriptors by value and never takes g_serverLock, which is why
    // VrnStopInstanceServer can hold that lock while joining.
    g_server = std::thread(ServerLoop, fd, g_nWakePipe[0]);
    // Registers the exit handler once, even if the server is stopped and started again. Destroying
    // a thread object that is still joinable would terminate the program.
    static bool s_bAtExit = false;
    if (!s_bAtExit) {
        s_bAtExit = true;
        std::atexit(VrnStopInstanceServer);
    }
}

void VrnStopInstanceServer()
{
    std::lock_guard<std::mutex> lock(g_serverLock);
    if (!g_server.joinable())
        return;
    char c = 1;
    if (::write(g_nWakePipe[1], &c, 1) < 0) {
    }
    // The join comes before the closes, so the thread cannot poll descriptors that are closed or
    // already reused.
    g_server.join();
    ::close(g_nListenFd);
    ::close(g_nWakePipe[0]);
    ::close(g_nWakePipe[1]);
    g_nListenFd = g_nWakePipe[0] = g_nWakePipe[1] = -1;
    ::unlink(g_strSocketPath.c_str());
    g_strSocketPath.clear();
}

HWND FindWindowA(LPCSTR className, LPCSTR title)
{
    if (HWND h = VrnFindLocalWindow(className, title))
        return h;
    std::string cls = className ? className : "", ttl = title ? title : "";
    if (cls.size() > kMaxField || ttl.size() > kMaxField)
        return nullptr;
    for (const auto& path : OtherSockets()) {
        int fd = Connect(path);
        if (fd < 0)
            continue;
        // The flags tell a null argument from an empty string: null matches anything, while ""
        // must match exactly.
        unsigned char hdr[6] = {'F', static_cast<unsigned char>((className ? 1 : 0) | (title ? 2 : 0)),
                                static_cast<unsigned char>(cls.size()), static_cast<unsigned char>(cls.size() >> 8),
                                static_cast<unsigned char>(ttl.size()), static_cast<unsigned char>(ttl.size() >> 8)};
        uint64_t id = 0;
        bool ok = WriteAll(fd, hdr, sizeof(hdr)) && WriteAll(fd, cls.data(), cls.size()) &&
                  WriteAll(fd, ttl.data(), ttl.size()) && ReadAll(fd, &id, sizeof(id));
        ::close(fd);
        if (!ok || id == 0)
            continue;
        std::lock_guard<std::mutex> lock(g_pubLock);
        // Reusing an entry gives repeated look-ups of one window the same HWND and keeps the list
        // from growing.
        for (auto& r : g_remotes)
            if (r->socketPath == path && r->id == id)
                return reinterpret_cast<HWND>(r.get());
        g_remotes.push_back(std::make_unique<SRemoteWindow>(SRemoteWindow{path, id}));
        return reinterpret_cast<HWND>(g_remotes.back().get());
    }
    return nullptr;
}

bool VrnIsRemoteWindow(HWND h)
{
    std::lock_guard<std::mutex> lock(g_pubLock);
    for (auto& r : g_remotes)
        if (reinterpret_cast<HWND>(r.get()) == h)
            return true;
    return false;
}

bool VrnRaiseRemoteWindow(HWND h)
{
    SRemoteWindow target;
    {
        std::lock_guard<std::mutex> lock(g_pubLock);
        bool found = false;
        for (auto& r : g_remotes)
            if (reinterpret_cast<HWND>(r.get()) == h) {
                // A copy, so that g_pubLock is not held during the socket calls, which can take
                // seconds.
                target = *r;
                found = true;
            }
        if (!found)
            return false;
    }
    int fd = Connect(target.socketPath);
    if (fd < 0)
        return false;
    char op = 'R', ok = 0;
    bool sent = WriteAll(fd, &op, 1) && WriteAll(fd, &target.id, sizeof(target.id)) && ReadAll(fd, &ok, 1);
    ::close(fd);
    return sent && ok == 1;
}
