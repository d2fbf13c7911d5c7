#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"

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
std::mutex openerLock;
FileOpener& replacementOpener()
{
    static FileOpener opener;
    return opener;
}

// Without a desktop opener of its own, xdg-open runs the viewer in the foreground and returns
// only when the user closes it; the host's window must not hang that long.
constexpr auto openerPatience = std::chrono::seconds (2);
constexpr auto openerPollInterval = std::chrono::milliseconds (10);
constexpr auto reaperPollInterval = std::chrono::milliseconds (100);

// Collects openers that were still running when we stopped waiting, so none stays a zombie.
// Polls rather than blocks, so the module can be unloaded at any time: the destructor stops the
// thread within one interval.
class ChildReaper
{
public:
    ~ChildReaper()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void adopt (pid_t pid)
    {
        std::lock_guard<std::mutex> l (lock);
        pending.push_back (pid);

        if (running)
            return;

        if (thread.joinable())
            thread.join(); // finished: it cleared running under this lock as its last step
        running = true;
        thread = std::thread ([this] { run(); });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> l (lock);

        for (;;)
        {
            pending.erase (std::remove_if (pending.begin(), pending.end(), [] (pid_t pid)
                                           {
                                               int status = 0;
                                               const auto r = ::waitpid (pid, &status, WNOHANG);
                                               return r == pid || (r < 0 && errno != EINTR);
                                           }),
                           pending.end());

            if (pending.empty() || stopping)
            {
                running = false;
                return;
            }

            wake.wait_for (l, reaperPollInterval, [this] { return stopping; });
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<pid_t> pending;
    std::thread thread;
    bool running = false, stopping = false;
};

ChildReaper& childReaper()
{
    static ChildReaper reaper;
    return reaper;
}

// xdg-open fails when no application could take the file. Still running after the patience
// time means it has found one and is showing the file.
bool runXdgOpen (const juce::File& file)
{
    std::string program = "xdg-open";
    std::string path = file.getFullPathName().toStdString();
    std::vector<char*> argv { program.data(), path.data(), nullptr };

    pid_t pid = 0;
    if (posix_spawnp (&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + openerPatience;

    for (;;)
    {
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);

        if (r == pid)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;

        if (r < 0 && errno != EINTR)
            return false;

        if (std::chrono::steady_clock::now() >= deadline)
        {
            childReaper().adopt (pid);
            return true;
        }

        std::this_thread::sleep_for (openerPollInterval);
    }
}
} // namespace

bool openWithDefaultApplication (const juce::File& file)
{
    if (! file.exists())
        return false;

    FileOpener opener;
    {
        std::lock_guard<std::mutex> l (openerLock);
        opener = replacementOpener();
    }

    return opener ? opener (file) : runXdgOpen (file);
}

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
