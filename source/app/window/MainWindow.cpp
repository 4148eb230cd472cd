/*
 * Builds the app's window around the framework's standalone plug-in holder. The holder supplies
 * the processor, player and device manager, from which the Session and SongPanel are made. The
 * plug-in's own editor sits above the panel in one content component. A command manager routes key
 * presses to the panel. Teardown runs in reverse dependency order: the editor, then the panel, the
 * session and the holder, with the default look cleared last.
 */
#include "MainWindow.h"

#include "skin/Palette.h"

namespace korvel::app
{
    // The face above the panel; a file dropped anywhere on them opens.
    class MainWindow::Content : public juce::Component, public juce::FileDragAndDropTarget
    {
    public:
        // Holds references only: the processor owns the editor, and MainWindow owns the panel.
        Content (juce::AudioProcessorEditor& e, SongPanel& p) : editor (e), panel (p)
        {
            addAndMakeVisible (editor);
            addAndMakeVisible (panel);
            setSize (editor.getWidth(), editor.getHeight() + SongPanel::height);
        }

        // Detaches the editor so that destroying Content does not touch it; MainWindow's
        // destructor deletes it through the processor.
        ~Content() override { removeChildComponent (&editor); }

        void resized() override
        {
            // The editor keeps its own size; the panel fills the full width beneath it.
            editor.setTopLeftPosition (0, 0);
            panel.setBounds (0, editor.getHeight(), getWidth(), SongPanel::height);
        }

        bool isInterestedInFileDrag (const juce::StringArray& files) override { return panel.isInterestedInFileDrag (files); }
        void filesDropped (const juce::StringArray& files, int x, int y) override { panel.filesDropped (files, x, y); }

    private:
        juce::AudioProcessorEditor& editor;
        SongPanel& panel;
    };

    MainWindow::MainWindow (const juce::String& title, juce::PropertySet& settings)
        : juce::DocumentWindow (title, juce::Colour (skin::palette::chassis), juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        auto& processor = *holder->processor;
        session = std::make_unique<Session> (processor, holder->player, holder->deviceManager);
        panel = std::make_unique<SongPanel> (*session, commands, settings, holder->getMuteInputValue(),
                                             [this] { holder->showAudioSettingsDialog(); });
        // The panel is the command target. The key listener on the window lets its key mappings
        // fire wherever focus sits inside the window.
        commands.registerAllCommandsForTarget (panel.get());
        commands.setFirstCommandTarget (panel.get());
        addKeyListener (commands.getKeyMappings());

        auto* editor = processor.createEditorIfNeeded();
        setContentOwned (new Content (*editor, *panel), true);

        // -100 marks a position never saved, in which case the window is centred instead.
        const int x = settings.getIntValue ("windowX", -100), y = settings.getIntValue ("windowY", -100);
        if (x != -100 && y != -100)
            setTopLeftPosition (x, y);
        else
            centreWithSize (getWidth(), getHeight());
        setResizable (false, false);
        setVisible (true);
        panel->grabKeyboardFocus();
    }

    MainWindow::~MainWindow()
    {
        removeKeyListener (commands.getKeyMappings());
        // The position is saved before anything is torn down.
        if (auto* settings = holder->settings.get())
        {
            settings->setValue ("windowX", getX());
            settings->setValue ("windowY", getY());
        }
        // Playback stops before the editor, panel and session are removed.
        holder->stopPlaying();
        auto* editor = holder->processor->getActiveEditor();
        // The content goes before the editor is deleted because Content holds a reference to it.
        // The processor is told first so it forgets its active editor.
        clearContentComponent();
        if (editor != nullptr)
        {
            holder->processor->editorBeingDeleted (editor);
            delete editor;
        }
        // The panel goes before the session, and the session before the holder, because each holds
        // references into the next.
        panel.reset();
        session.reset();
        holder.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void MainWindow::saveState()
    {
        holder->savePluginState();
    }

    void MainWindow::closeButtonPressed()
    {
        saveState();
        juce::JUCEApplicationBase::quit();
    }
}
