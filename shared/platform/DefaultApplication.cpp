#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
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

// xdg-open returns once the file has been handed to an application, and fails when no
// application could take it.
bool runXdgOpen (const juce::File& file)
{
    std::string program = "xdg-open";
    std::string path = file.getFullPathName().toStdString();
    std::vector<char*> argv { program.data(), path.data(), nullptr };

    pid_t pid = 0;
    if (posix_spawnp (&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    int status = 0;
    while (::waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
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
