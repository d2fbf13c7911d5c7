/*
 * Decides where a product's settings are stored and opens them as a properties file. The location
 * comes from the explicit path, not from the folder names in the options.
 */
#include "shared/decks/SettingsFile.h"

#include "shared/platform/PresetFiles.h"

juce::PropertiesFile::Options getSettingsFileOptions (const juce::String& productName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = "settings";
    options.folderName = "Tolvane";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A changed value is written after three seconds, or earlier when the PropertiesFile is
    // destroyed, since its destructor saves pending changes. Dropping the object straight after a
    // change therefore loses nothing to the delay.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File getSettingsFile (const juce::String& productName)
{
    // JUCE would put the file in ~/Tolvane on this system; it belongs beside the preset folders.
    const auto maker = tolvane::platform::makerFolder();

    if (maker == juce::File())
        return {};

    return maker.getChildFile (productName + ".settings");
}

std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::String& productName)
{
    return std::make_unique<juce::PropertiesFile> (getSettingsFile (productName), getSettingsFileOptions (productName));
}
