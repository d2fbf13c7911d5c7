#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace tolvane::platform
{
namespace
{
using Clock = std::chrono::steady_clock;

std::mutex openerLock;
FileOpener& replacementOpener()
{
    static FileOpener opener;
    return opener;
}

// What the requester wants done on failure, wrapped so it runs only while the requester exists.
using Report = std::function<void()>;

// A report always ends on the message thread, run or not: it holds the caller's captures, which
// belong there.
void deliver (Report report, bool failed)
{
    if (report == nullptr)
        return;

    if (failed)
        juce::MessageManager::callAsync (std::move (report));
    else
        juce::MessageManager::callAsync ([dropped = std::move (report)] {});
}

// While a verdict is due the watcher looks often, so a failure reaches the user quickly; after
// that it only collects openers that end, so none stays a zombie.
constexpr auto verdictPollInterval = std::chrono::milliseconds (20);
constexpr auto reapPollInterval = std::chrono::milliseconds (250);

// Watches started openers off the message thread. It polls with WNOHANG rather than waiting on
// SIGCHLD, which belongs to the host, and polls rather than blocks, so the module can be unloaded
// at any time: the destructor stops the thread within one interval. The thread runs only while
// there is a child to watch.
class OpenerWatcher
{
public:
    ~OpenerWatcher()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void watch (pid_t pid, Report report)
    {
        std::lock_guard<std::mutex> l (lock);
        children.push_back ({ pid, Clock::now() + std::chrono::milliseconds (openerVerdictMilliseconds), std::move (report) });
        wake.notify_all();

        if (running)
            return;

        if (thread.joinable())
            thread.join(); // finished: it cleared running under this lock before its last step
        running = true;
        thread = std::thread ([this] { run(); });
    }

private:
    struct Child
    {
        pid_t pid;
        Clock::time_point verdictDue;
        Report report;
        bool decided = false;
    };

    using Verdicts = std::vector<std::pair<Report, bool>>;

    // One look at every child: the verdicts reached, to be delivered outside the lock.
    Verdicts sweep()
    {
        Verdicts verdicts;
        const auto now = Clock::now();

        for (auto child = children.begin(); child != children.end();)
        {
            int status = 0;
            const auto r = ::waitpid (child->pid, &status, WNOHANG);

            if (r == 0 || (r < 0 && errno == EINTR))
            {
                if (r == 0 && ! child->decided && now >= child->verdictDue)
                {
                    child->decided = true; // still showing the file: opened
                    verdicts.emplace_back (std::move (child->report), false);
                }
                ++child;
                continue;
            }

            // Ended, or its status is lost to whoever reaps the host's children: only an exit status
            // we saw ourselves can say it failed. A viewer in the foreground that was killed (its
            // window closed by force, the session ending) had shown the file.
            const bool failed = r == child->pid && WIFEXITED (status) && WEXITSTATUS (status) != 0;
            if (! child->decided)
                verdicts.emplace_back (std::move (child->report), failed);
            child = children.erase (child);
        }

        return verdicts;
    }

    void run()
    {
        std::unique_lock<std::mutex> l (lock);

        for (;;)
        {
            auto verdicts = sweep();
            const bool verdictDue = std::any_of (children.begin(), children.end(), [] (const Child& c) { return ! c.decided; });
            const bool finished = children.empty() || stopping;

            if (stopping)
            {
                // The module is going away: nothing may be posted to run its code later.
                running = false;
                return;
            }

            if (finished)
                running = false; // from here on watch() may join this thread: it never takes the lock again

            l.unlock();
            for (auto& v : verdicts)
                deliver (std::move (v.first), v.second);
            verdicts.clear();

            if (finished)
                return;

            l.lock();

            wake.wait_for (l, verdictDue ? verdictPollInterval : reapPollInterval, [this] { return stopping; });
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<Child> children;
    std::thread thread;
    bool running = false, stopping = false;
};

OpenerWatcher& openerWatcher()
{
    static OpenerWatcher watcher;
    return watcher;
}

// xdg-open fails when no application could take the file; without a desktop opener of its own it
// runs the viewer in the foreground and returns only when the user closes it. glibc's posix_spawnp
// reports a program that could not be started through its own close-on-exec channel, so that
// failure never depends on learning an exit status.
void runXdgOpen (const juce::File& file, Report report)
{
    std::string program = "xdg-open";
    std::string path = file.getFullPathName().toStdString();
    std::vector<char*> argv { program.data(), path.data(), nullptr };

    // The opener starts with the signal handling a program expects, whatever the host set for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults, noneBlocked;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGCHLD);
    sigaddset (&defaults, SIGPIPE);
    sigemptyset (&noneBlocked);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &noneBlocked);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const auto started = posix_spawnp (&pid, program.c_str(), nullptr, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy (&attributes);

    if (! started)
        deliver (std::move (report), true);
    else
        openerWatcher().watch (pid, std::move (report));
}

void open (const juce::File& file, Report report)
{
    if (! file.exists())
    {
        deliver (std::move (report), true);
        return;
    }

    FileOpener opener;
    {
        std::lock_guard<std::mutex> l (openerLock);
        opener = replacementOpener();
    }

    if (opener)
        deliver (std::move (report), ! opener (file));
    else
        runXdgOpen (file, std::move (report));
}
} // namespace

void openWithDefaultApplication (const juce::File& file, juce::Component& requester, std::function<void()> onFailure)
{
    open (file, [safeRequester = juce::Component::SafePointer<juce::Component> (&requester), onFailure = std::move (onFailure)]
          {
              if (safeRequester != nullptr && onFailure != nullptr)
                  onFailure();
          });
}

void openWithDefaultApplication (const juce::File& file) { open (file, {}); }

void setFileOpenerForTesting (FileOpener opener)
{
    std::lock_guard<std::mutex> l (openerLock);
    replacementOpener() = std::move (opener);
}

juce::File privateTempFolder (const juce::String& name)
{
    auto temp = tempFolder();
    if (temp == juce::File())
        return {};

    auto folder = temp.getChildFile (juce::File::createLegalFileName (name + "-" + juce::String ((int) ::getuid())));
    auto path = folder.getFullPathName().toRawUTF8();
    ::mkdir (path, 0700);

    // Use it only when it is ours, a real folder (not a link) and closed to everyone else.
    struct stat info {};
    if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
        return {};
    if ((info.st_mode & 0077) != 0 && ::chmod (path, 0700) != 0)
        return {};

    return folder;
}
} // namespace tolvane::platform
