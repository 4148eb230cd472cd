// The app users start as `korvel [FILE]`: the plug-in's face with the song panel under it.

#include "MainWindow.h"

namespace korvel::app
{
    // Owns the user settings and the single main window. The window is created in initialise and
    // destroyed in shutdown before the settings are flushed.
    class KorvelApp : public juce::JUCEApplication
    {
    public:
        KorvelApp()
        {
            // Where and under which name the framework's own standalone app keeps its settings,
            // so an existing user's settings carry over.
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
           #if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
           #endif
            properties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override { return JucePlugin_Name; }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        // Each launch runs as its own instance with its own window; a second launch's arguments
        // are not passed to this one.
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            window = std::make_unique<MainWindow> (getApplicationName(), *properties.getUserSettings());
            const auto arguments = getCommandLineParameterArray();
            // Only the first argument is opened, and a relative path resolves against the working
            // directory.
            if (! arguments.isEmpty())
                window->open (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]));
        }

        void shutdown() override
        {
            // The window goes first because its destructor writes the window position into the
            // user settings, which saveIfNeeded then writes out.
            window = nullptr;
            properties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            if (window != nullptr)
                window->saveState();
            // While a modal dialog is open, the quit is retried after 100 ms, once the dialogs are
            // dismissed, instead of quitting underneath them.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
                juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
            else
                quit();
        }

    private:
        juce::ApplicationProperties properties;
        std::unique_ptr<MainWindow> window;
    };
}

juce::JUCEApplicationBase* juce_CreateApplication();
// The framework calls this once at start-up to create the application object.
juce::JUCEApplicationBase* juce_CreateApplication() { return new korvel::app::KorvelApp(); }
