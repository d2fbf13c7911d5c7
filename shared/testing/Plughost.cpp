/*
 * Starts the host tool as a child process, drains its standard output and error through two pipes
 * until both close or a deadline passes, and returns the text with an exit code. The state check
 * at the end builds on that: one run prints a module's state as XML, the caller alters it, and the
 * binary form goes through a scratch file into a second run whose JSON report is examined. The
 * runs share nothing but that file.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace tolvane::testing
{
namespace
{
// Does a single read, so the caller must have polled first or this can block. End of file and a
// read error both clear `open`, which ends polling for that stream.
void appendFrom (int fd, juce::MemoryBlock& into, bool& open)
{
    char buffer[8192];
    auto n = ::read (fd, buffer, sizeof (buffer));

    if (n > 0)
        into.append (buffer, (size_t) n);
    else
        open = false;
}
} // namespace

PlughostResult Plughost::run (const juce::StringArray& arguments, int timeoutMs)
{
    PlughostResult result;
    int outPipe[2], errPipe[2];

    if (::pipe (outPipe) != 0 || ::pipe (errPipe) != 0)
        return result;

    std::vector<std::string> storage;
    storage.emplace_back (TOLVANE_PLUGHOST_PATH);
    for (auto& a : arguments)
        storage.emplace_back (a.toStdString());

    // Pointers are taken only once `storage` is complete: growing the vector could move its
    // strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose (&actions, outPipe[0]);
    posix_spawn_file_actions_addclose (&actions, errPipe[0]);

    pid_t pid = 0;
    auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed next, as a pipe reports end of file only when no writer
    // is left; otherwise the loop below would run to its deadline.
    posix_spawn_file_actions_destroy (&actions);
    ::close (outPipe[1]);
    ::close (errPipe[1]);

    // The exit code stays -1 here, which no finished child can give.
    if (spawned != 0)
    {
        ::close (outPipe[0]);
        ::close (errPipe[0]);
        result.err = "could not start " + juce::String (TOLVANE_PLUGHOST_PATH);
        return result;
    }

    juce::MemoryBlock out, err;
    bool outOpen = true, errOpen = true;
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while ((outOpen || errOpen) && juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
        // Waiting at most 100 ms at a time lets the deadline be checked even when the child is
        // silent.
        if (::poll (fds, 2, 100) <= 0)
            continue;
        // A closed pipe with nothing left may report POLLHUP alone; the read then returns 0 and
        // marks the stream as ended.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)))
            appendFrom (outPipe[0], out, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)))
            appendFrom (errPipe[0], err, errOpen);
    }

    if (outOpen || errOpen)
        ::kill (pid, SIGKILL);

    int status = 0;
    ::waitpid (pid, &status, 0);
    ::close (outPipe[0]);
    ::close (errPipe[0]);

    // A child ended by a signal gives 128 plus its number, so one killed at the deadline gives 128
    // + 9 = 137.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    result.out = out.toString();
    result.err = err.toString();
    return result;
}

juce::String bundlePath (const juce::String& productName)
{
    return juce::String (TOLVANE_VST3_DIR) + "/" + productName + ".vst3";
}

juce::File scratchFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scratch").getChildFile (name);
    folder.createDirectory();
    return folder;
}

juce::String vst3ParameterId (const juce::String& parameterId)
{
    // The cast comes before the mask, which clears the top bit: a hash of -1 becomes 2147483647.
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

juce::var parseJson (const juce::String& text)
{
    return juce::JSON::parse (text);
}

void expectAStateOfNoProgramTellsTheHostAProgram (const juce::String& productName, int program,
                                                   const std::function<void (juce::XmlElement&)>& makeNoProgram)
{
    const auto saved = Plughost::run ({ "state", bundlePath (productName), "xml", "--program", juce::String (program) });
    ASSERT_EQ (saved.exitCode, 0) << saved.err;
    const auto state = juce::parseXML (saved.out);
    ASSERT_NE (state, nullptr) << saved.out;
    makeNoProgram (*state);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    const auto file = scratchFolder ("no-program").getChildFile (productName + ".state");
    ASSERT_TRUE (file.replaceWithData (chunk.getData(), chunk.getSize()));

    const auto loaded = Plughost::run ({ "state", bundlePath (productName), "load", file.getFullPathName() });
    ASSERT_EQ (loaded.exitCode, 0) << loaded.err;
    const auto result = parseJson (loaded.out);
    EXPECT_TRUE ((bool) result["changed"]) << productName << ": the state did not load";
    const auto* parameters = result["parameters"].getArray();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_TRUE (parameters != nullptr && ! parameters->isEmpty()) << loaded.out;
    for (const auto& parameter : *parameters)
    {
        const auto value = (double) parameter["value"];
        // Written as two comparisons that must hold, so NaN fails as well.
        EXPECT_TRUE (value >= 0.0 && value <= 1.0) << productName << ": the host holds " << value << " for "
                                                   << parameter["name"].toString();
    }
}
} // namespace tolvane::testing
