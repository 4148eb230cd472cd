#pragma once

#include "PanelLook.h"
#include "QueuedXEvents.h"
#include "Session.h"
#include "SongPanel.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The app's window: the plug-in's face, unchanged, with the song panel under it. The framework's
// standalone holder keeps the processor, the audio device and their saved settings, as in the
// framework's own standalone window; the window adds the song and its commands.
namespace korvel::app
{
    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& title, juce::PropertySet& settings);
        ~MainWindow() override;

        void open (const juce::File& file) { panel->open (file); }
        void closeButtonPressed() override;
        void saveState();

    private:
        class Content;

        PanelLook look;
        QueuedXEvents queuedEvents;
        juce::ApplicationCommandManager commands;
        std::unique_ptr<juce::StandalonePluginHolder> holder;
        std::unique_ptr<Session> session;
        std::unique_ptr<SongPanel> panel;
    };
}
