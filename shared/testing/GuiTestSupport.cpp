#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Xlib names an event type KeyPress, which would hide JUCE's class of that name below.
#undef KeyPress

namespace tolvane::testing
{
namespace
{
std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& gui()
{
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> instance;
    return instance;
}

struct GuiEnvironment : ::testing::Environment
{
    void TearDown() override { gui().reset(); }
};

bool environmentAdded = false;
} // namespace

void ensureGui()
{
    if (gui() != nullptr)
        return;

    if (! environmentAdded)
    {
        environmentAdded = true;
        ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
    }

    gui() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        pump (10);
    }
    return true;
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                          juce::ModifierKeys modifiers, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, clicks, position != downPosition };
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks, juce::ModifierKeys modifiers)
{
    return mouseAt (component, position, position, modifiers, clicks);
}

namespace
{
bool windowHasTheKeys (juce::ComponentPeer& peer)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto& window = peer.getComponent();
    return peer.isFocused() && focused != nullptr && (focused == &window || window.isParentOf (focused));
}

// The suites run side by side on one display, and one that needs the keys would lose them to
// another that takes them back, each going on so until both gave up. So the first time a suite
// takes the keys it keeps a lock on them, across processes, until it ends (each test is a process
// of its own, a few seconds long), from its first use of them; a suite that needs them waits for
// it. Other suites' windows that take the focus without asking are still met by taking it back.
void holdTheDisplaysKeys()
{
    static const bool held = []
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", "none").retainCharacters ("0123456789.");
        const int fd = ::open (("/tmp/tolvane-tests-keys-" + display).toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A suite that holds them for longer has hung: after thirty seconds go on without.
        for (int waited = 0; fd >= 0 && waited < 30000; waited += 5)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                return true; // the descriptor stays open, and the lock with it, until the process ends
            juce::Thread::sleep (5);
        }
        return false;
    }();
    juce::ignoreUnused (held);
}

// A connection of our own to the display, for what a window manager would do: asked for once.
Display* ownConnection()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

// Until `has` says the window has them.
bool takeTheKeys (juce::ComponentPeer& peer, const std::function<bool()>& has)
{
    holdTheDisplaysKeys();
    // Asked for as a window manager does on a user's click: on a connection of our own and at the
    // server's current time (the library's own request carries the window's last user time, and
    // the server ignores it once another window has taken the focus since). Then waited for until
    // the window's components have heard of it: the display tells the window, the window a
    // component, and the focus listeners hear of it on a later message.
    auto* const display = ownConnection();
    for (int attempt = 0; attempt < 5 && ! has(); ++attempt)
    {
        if (display != nullptr)
        {
            XSetInputFocus (display, (Window) (juce::pointer_sized_uint) peer.getNativeHandle(), RevertToParent, CurrentTime);
            XSync (display, False);
        }
        else
        {
            peer.grabFocus();
        }
        pumpUntil (has, 500);
        pump (20);
    }
    return has();
}
} // namespace

bool giveWindowTheKeys (juce::Component& onWindow)
{
    auto* peer = onWindow.getPeer();
    if (peer == nullptr)
        return false;
    return takeTheKeys (*peer, [peer] { return windowHasTheKeys (*peer); });
}

void raiseOverOthers (juce::Component& window)
{
    auto* const display = ownConnection();
    if (display == nullptr || window.getPeer() == nullptr)
        return;
    XRaiseWindow (display, (Window) (juce::pointer_sized_uint) window.getWindowHandle());
    XSync (display, False);
}

bool cardTakesTheKeysBack (juce::Component& window, juce::Component& beneath, juce::Component& card)
{
    window.addToDesktop (0);
    window.setVisible (true);
    pump (50);
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    // The window need not hand the keys to any of its own: the control beneath takes them itself.
    takeTheKeys (*peer, [peer] { return peer->isFocused(); });
    beneath.grabKeyboardFocus();
    return pumpUntil ([&card] { return card.hasKeyboardFocus (true); }, 1000);
}

bool pressKey (juce::Component& onWindow, const juce::KeyPress& key)
{
    auto* peer = onWindow.getPeer();
    if (peer == nullptr)
        return false;
    // A user's key goes to the window they are typing in.
    giveWindowTheKeys (onWindow);
    return peer->handleKeyPress (key);
}

juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

namespace
{
template <typename Visit>
void forEachMatch (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance, Visit&& visit)
{
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                visit (x, y);
}
} // namespace

juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    juce::Rectangle<int> bounds;
    bool any = false;

    forEachMatch (image, area, colour, tolerance,
                  [&] (int x, int y)
                  {
                      const juce::Rectangle<int> pixel (x, y, 1, 1);
                      bounds = any ? bounds.getUnion (pixel) : pixel;
                      any = true;
                  });

    return bounds;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    forEachMatch (image, area, colour, tolerance, [&count] (int, int) { ++count; });
    return count;
}

int furthestChannelInRing (const juce::Image& image, juce::Point<float> centre, float inner, float outer, juce::Colour colour)
{
    int furthest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto distance = centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f });
            if (distance < inner || distance > outer)
                continue;
            const auto p = image.getPixelAt (x, y);
            furthest = std::max ({ furthest, std::abs (p.getRed() - colour.getRed()), std::abs (p.getGreen() - colour.getGreen()),
                                   std::abs (p.getBlue() - colour.getBlue()) });
        }
    return furthest;
}
} // namespace tolvane::testing
