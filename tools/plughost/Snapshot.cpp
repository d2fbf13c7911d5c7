#include "Commands.h"
#include "PluginLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <cstring>
#include <iostream>

namespace
{
// Without a window manager some atoms a toolkit asks for do not exist, and Xlib's default
// handler would end the process over the harmless request that names one.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

// Runs the message loop for a while so the module's editor can open, lay out and run its timers.
void pump (int milliseconds)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// The screen is shared with whatever else runs (tests run side by side, each window where the
// display puts it), and where another window covers ours the screen holds that one's pixels. So
// the window is drawn into storage of its own as well as onto the screen, as a compositing
// desktop draws every window, and the picture is read from there: all that the window and the
// module's own window inside it drew, and nothing else. The display keeps that storage for as
// long as the connection that asked for it stays open: one for the process.
void drawOffScreenToo (juce::Component& window)
{
    static Display* const display = XOpenDisplay (nullptr);
    int event = 0, error = 0;
    if (display == nullptr || ! XCompositeQueryExtension (display, &event, &error))
        return;
    XCompositeRedirectWindow (display, (Window) (juce::pointer_sized_uint) window.getWindowHandle(), CompositeRedirectAutomatic);
    XSync (display, False);
}

void raiseWindow (juce::Component& window)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XRaiseWindow (display, (Window) (juce::pointer_sized_uint) window.getWindowHandle());
        XSync (display, False);
        XCloseDisplay (display);
    }
}

// The module draws into its own child window, so the picture comes from the X server, not
// from our component tree.
juce::Image grabWindow (juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    auto handle = (Window) (juce::pointer_sized_uint) window.getWindowHandle();
    XSync (display, False);

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, handle, &attributes);
    auto* xImage = XGetImage (display, handle, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

    juce::Image image;
    if (xImage != nullptr)
    {
        image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                auto p = XGetPixel (xImage, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
            }

        XDestroyImage (xImage);
    }

    XCloseDisplay (display);
    return image;
}

bool samePicture (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

bool hasDrawing (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return true;
    return false;
}

struct Holder : public juce::Component
{
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }
};
} // namespace

int runSnapshot (const juce::StringArray& args)
{
    auto o = parseOptions (args);
    if (o.positional.size() < 2)
    {
        std::cerr << "usage: plughost snapshot X.vst3 out.png [--scale S] [--program N] [--set id=value]... [--state F] [--wait ms] [--settle ms]\n"
                     "  --state F loads F before the editor opens, after --program and --set: a chunk as\n"
                     "  'plughost state save' writes it, or an XML document of the module's state.\n"
                     "  --settle ms reads the window again until its picture holds still, for at most ms." << std::endl;
        return 64;
    }

    juce::String error;
    auto loaded = loadPlugin (o.positional[0], 48000.0, 512, error);
    if (loaded.instance == nullptr)
    {
        std::cerr << "cannot load " << o.positional[0] << ": " << error << std::endl;
        return 2;
    }

    auto& plugin = *loaded.instance;
    if (o.values.containsKey ("program"))
        plugin.setCurrentProgram (o.get ("program").getIntValue());

    for (auto& s : o.sets)
        if (auto* p = findParameter (plugin, s.upToFirstOccurrenceOf ("=", false, false)))
            p->setValueNotifyingHost (s.fromFirstOccurrenceOf ("=", false, false).getFloatValue());

    if (! applyStateOption (plugin, o))
        return 2;

    plugin.prepareToPlay (48000.0, 512);

    XSetErrorHandler (ignoreXErrors);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "the module has no editor" << std::endl;
        return 1;
    }

    if (o.values.containsKey ("scale"))
        editor->setScaleFactor (o.get ("scale").getFloatValue());

    Holder holder;
    holder.setOpaque (true);
    holder.addAndMakeVisible (editor.get());
    holder.setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
    holder.addToDesktop (0);
    drawOffScreenToo (holder);
    holder.setVisible (true);
    XSetErrorHandler (ignoreXErrors);

    pump (o.get ("wait", "800").getIntValue());
    const auto followEditor = [&] { holder.setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight())); };
    followEditor();
    // The screen is shared with whatever else runs (tests run side by side): bring the window to the
    // front, so the module repaints any part another window covered before the picture is read.
    raiseWindow (holder);
    pump (300);

    auto image = grabWindow (holder);

    // On a busy machine the module's first paint, or its new size after a change of scale, can come
    // later than any fixed wait: with --settle the picture is read again until it holds still (two
    // reads in a row alike) and shows a drawing, for at most that many milliseconds.
    if (const auto settle = o.get ("settle", "0").getIntValue(); settle > 0)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + settle;
        for (bool steady = false; ! steady && juce::Time::getMillisecondCounterHiRes() < deadline;)
        {
            followEditor();
            raiseWindow (holder);
            pump (100);
            auto again = grabWindow (holder);
            steady = samePicture (image, again) && hasDrawing (again);
            image = std::move (again);
        }
    }

    holder.removeChildComponent (editor.get());
    editor.reset();
    plugin.releaseResources();

    if (! image.isValid())
    {
        std::cerr << "cannot read the window (is there an X display?)" << std::endl;
        return 1;
    }

    auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.positional[1]);
    outFile.deleteFile();
    juce::FileOutputStream out (outFile);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return 1;

    std::cout << "{\"width\": " << image.getWidth() << ", \"height\": " << image.getHeight() << "}" << std::endl;
    return 0;
}
