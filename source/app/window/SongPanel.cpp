/*
 * Builds and lays out the panel's controls, restores the last target, format and folder from the
 * settings, and writes them back when the panel is destroyed. Every user action arrives as a
 * command in perform, which calls the Session and then refreshes at once. A 30 Hz timer polls the
 * Session and redraws buttons, position, figures and news from it, so the widgets hold no song
 * state of their own. File choosers run asynchronously and are kept in a member so they outlive
 * the call that launched them.
 */
#include "SongPanel.h"

#include "PanelLook.h"
#include "Report.h"
#include "StateFile.h"

namespace korvel::app
{
    namespace
    {
        // Delivery targets take combo ids 1 to N, because a ComboBox id of 0 means nothing is
        // selected. The typed-in entry follows them: with 3 targets it gets id 4.
        constexpr int customTarget = (int) render::deliveryTargets.size() + 1;

        // Same order as the six strings figuresOf returns and the figureCount columns of names,
        // before and after.
        const char* const figureNames[] { "integrated (LUFS)", "range (LU)", "true peak (dBTP)", "sample peak (dBFS)",
                                          "PLR (dB)", "max reduction (dB)" };

        // A missing reduction shows as "-", which is how the before column, having no render,
        // fills its last cell.
        std::array<std::string, 6> figuresOf (const render::LoudnessFigures& f, std::optional<double> reduction)
        {
            return { render::figure (f.integratedLufs), render::figure (f.rangeLu), render::figure (f.truePeakDb),
                     render::figure (f.samplePeakDb), render::figure (render::plrDb (f)),
                     reduction ? render::figure (*reduction) : std::string ("-") };
        }

        // Cuts the fraction instead of rounding: 125.9 seconds becomes "2:05".
        juce::String clock (double seconds)
        {
            const int whole = (int) seconds;
            return juce::String::formatted ("%d:%02d", whole / 60, whole % 60);
        }

        // Semicolon-separated wildcards, one per supported container's default extension, with
        // "*.aif" added for AIFF so both spellings can be chosen.
        juce::String filePatterns()
        {
            juce::StringArray patterns;
            for (const auto c : render::supportedContainers())
            {
                patterns.add ("*" + juce::String (render::defaultExtension (c)));
                if (c == render::Container::aiff)
                    patterns.add ("*.aif");
            }
            return patterns.joinIntoString (";");
        }
    }

    SongPanel::SongPanel (Session& s, juce::ApplicationCommandManager& m, juce::PropertySet& p, const juce::Value& muted,
                          std::function<void()> audio)
        : session (s), commands (m), settings (p), inputMuted (muted), showAudioSettings (std::move (audio))
    {
        // The third argument asks JUCE to build each button's tooltip from the command info.
        // Buttons take no keyboard focus, so the panel keeps it and keys like space reach the
        // commands instead of clicking a focused button.
        const std::pair<juce::TextButton*, Command> buttons[] {
            { &openButton, openSong }, { &playButton, playPause }, { &stopButton, stopSong }, { &loopButton, toggleLoop },
            { &masterButton, masterSong }, { &cancelButton, cancelWork }, { &exportButton, exportSong },
        };
        for (auto [button, command] : buttons)
        {
            button->setCommandToTrigger (&commands, command, true);
            button->setWantsKeyboardFocus (false);
            addAndMakeVisible (*button);
        }
        optionsButton.setWantsKeyboardFocus (false);
        optionsButton.onClick = [this] { showOptions(); };
        addAndMakeVisible (optionsButton);

        // The bar reports a fraction of its width. It becomes a frame: 0.5 of a 441000-frame song
        // seeks to 220500. With no song open, seeking does nothing.
        position.onSeek = [this] (double fraction)
        {
            if (const auto* song = session.song())
                session.player.seek ((int64_t) (fraction * (double) song->info.frames));
        };
        addAndMakeVisible (position);

        for (auto* label : { &time, &targetLabel, &lufsLabel, &ceilingLabel, &news, &beforeLabel, &afterLabel, &containerLabel, &bitsLabel })
            addAndMakeVisible (*label);
        time.setJustificationType (juce::Justification::centredRight);
        for (auto* label : { &containerLabel, &bitsLabel })
            label->setJustificationType (juce::Justification::centredRight);

        for (size_t i = 0; i < render::deliveryTargets.size(); ++i)
        {
            const auto& t = render::deliveryTargets[i];
            // Each entry shows the target's loudness and ceiling rounded to whole numbers after
            // its name.
            target.addItem (juce::String (std::string (t.name)) + juce::String::formatted ("  %.0f LUFS, %.0f dBTP", t.lufs, t.ceilingDbtp), (int) i + 1);
        }
        target.addItem ("typed in", customTarget);
        // The target is stored by name, not id, so the choice survives a change in the list's
        // order. An unknown name leaves id 0, handled below.
        const auto savedTarget = settings.getValue ("target", "streaming");
        for (size_t i = 0; i < render::deliveryTargets.size(); ++i)
            if (savedTarget == juce::String (std::string (render::deliveryTargets[i].name)))
                target.setSelectedId ((int) i + 1, juce::dontSendNotification);
        // Without a match, "typed" picks the typed-in entry and anything else falls back to the
        // first target.
        if (target.getSelectedId() == 0)
            target.setSelectedId (savedTarget == "typed" ? customTarget : 1, juce::dontSendNotification);
        // Choosing a target relayouts the panel, because resized shows the typed-in fields only
        // for the custom entry.
        target.onChange = [this] { resized(); };
        lufs.setText (settings.getValue ("targetLufs", "-14"));
        ceiling.setText (settings.getValue ("targetCeiling", "-1"));
        for (auto* editor : { &lufs, &ceiling })
        {
            // At most 6 characters of digits, minus and point. This does not reject forms like
            // "1-2"; chosenGoal checks the parsed values against their ranges.
            editor->setInputRestrictions (6, "-0123456789.");
            editor->setJustification (juce::Justification::centred);
            addAndMakeVisible (*editor);
        }

        // Id 1 means keep the song's own container. Every other container gets its enum value plus
        // 2, which readFormat undoes: the value 0 gets id 2.
        container.addItem ("as the song", 1);
        for (const auto c : render::supportedContainers())
            container.addItem (juce::String (render::containerName (c)).toUpperCase(), (int) c + 2);
        container.setSelectedId (settings.getIntValue ("exportContainer", 1), juce::dontSendNotification);
        bits.addItem ("as the song", 1);
        // Same scheme as the containers: 1 keeps the song's depth, others are the encoding's value
        // plus 2. Integer depths are labelled as dithered, matching readFormat setting dither.
        for (const auto e : { render::Encoding::pcm16, render::Encoding::pcm24, render::Encoding::float32 })
            bits.addItem (e == render::Encoding::float32 ? juce::String ("32-bit float") : juce::String (render::bitsOf (e)) + "-bit, dither", (int) e + 2);
        bits.setSelectedId (settings.getIntValue ("exportBits", 1), juce::dontSendNotification);
        // Named for screen readers, and for the tests that read the panel as a user does.
        target.setTitle ("Target");
        container.setTitle ("File");
        bits.setTitle ("Depth");
        lufs.setTitle ("Loudness");
        ceiling.setTitle ("Ceiling");
        for (auto* box : { &target, &container, &bits })
        {
            box->setWantsKeyboardFocus (false);
            addAndMakeVisible (*box);
        }

        // Hidden until background work starts; refresh shows it only while the Session is not
        // idle.
        addChildComponent (progress);

        for (int i = 0; i < figureCount; ++i)
        {
            names[(size_t) i].setText (figureNames[i], juce::dontSendNotification);
            names[(size_t) i].setJustificationType (juce::Justification::centred);
            addAndMakeVisible (names[(size_t) i]);
            for (auto* cell : { &before[(size_t) i], &after[(size_t) i] })
            {
                cell->setJustificationType (juce::Justification::centred);
                cell->setColour (juce::Label::backgroundColourId, PanelLook::glass());
                cell->setColour (juce::Label::textColourId, PanelLook::ink());
                addAndMakeVisible (*cell);
            }
        }

        // The panel takes focus so the command keypresses work without clicking a control first.
        // The first refresh fills the widgets before the timer's first tick.
        setWantsKeyboardFocus (true);
        refresh();
        startTimerHz (30);
    }

    SongPanel::~SongPanel()
    {
        // Combo ids are stored as is and read back by the constructor with the same numbering.
        settings.setValue ("exportContainer", container.getSelectedId());
        settings.setValue ("exportBits", bits.getSelectedId());
        settings.setValue ("targetLufs", lufs.getText());
        settings.setValue ("targetCeiling", ceiling.getText());
        const int t = target.getSelectedId();
        // An id of 0 is clamped to the first target, so an empty selection is saved as that
        // target's name.
        settings.setValue ("target", t == customTarget ? juce::String ("typed")
                                                       : juce::String (std::string (render::deliveryTargets[(size_t) std::max (0, t - 1)].name)));
    }

    void SongPanel::open (const juce::File& file)
    {
        // The chosen folder is where the next open, export or preset chooser starts.
        settings.setValue ("lastFolder", file.getParentDirectory().getFullPathName());
        session.open (file);
        refresh();
    }

    juce::String SongPanel::figuresText() const
    {
        juce::String text;
        // One tab-separated line per figure, as copyFigures puts on the clipboard.
        for (int i = 0; i < figureCount; ++i)
            text << names[(size_t) i].getText() << "\t" << before[(size_t) i].getText() << "\t" << after[(size_t) i].getText() << "\n";
        return text;
    }

    void SongPanel::getAllCommands (juce::Array<juce::CommandID>& out)
    {
        out.addArray ({ openSong, playPause, stopSong, toggleLoop, masterSong, cancelWork, exportSong, toggleLiveInput, copyFigures, audioSettings, savePreset });
    }

    void SongPanel::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
    {
        // Active states come from the Session on each query: open only while idle, master and
        // export only with a song and idle, cancel only while something runs.
        const bool haveSong = session.song() != nullptr;
        const bool idle = session.work() == Session::Work::none;
        const auto ctrl = juce::ModifierKeys::commandModifier;
        switch (id)
        {
            case openSong:        info.setInfo ("Open...", "Opens a song", "Song", 0); info.addDefaultKeypress ('o', ctrl); info.setActive (idle); break;
            case playPause:       info.setInfo ("Play/Pause", "Plays or pauses the song", "Song", 0); info.addDefaultKeypress (juce::KeyPress::spaceKey, 0); info.setActive (haveSong); break;
            case stopSong:        info.setInfo ("Stop", "Stops and goes back to the start", "Song", 0); info.addDefaultKeypress (juce::KeyPress::homeKey, 0); info.setActive (haveSong); break;
            case toggleLoop:      info.setInfo ("Loop", "Plays the song over and over", "Song", 0); info.addDefaultKeypress ('l', ctrl); info.setTicked (session.player.isLooping()); break;
            case masterSong:      info.setInfo ("Master", "Chooses Maximize and Output for the target", "Deliver", 0); info.addDefaultKeypress ('m', ctrl); info.setActive (haveSong && idle); break;
            case cancelWork:      info.setInfo ("Cancel", "Stops what runs in the background", "Deliver", 0); info.addDefaultKeypress (juce::KeyPress::escapeKey, 0); info.setActive (! idle); break;
            case exportSong:      info.setInfo ("Export...", "Writes the song through Korvel to a file", "Deliver", 0); info.addDefaultKeypress ('e', ctrl); info.setActive (haveSong && idle); break;
            case toggleLiveInput: info.setInfo ("Live input", "Plays the audio input through Korvel instead of the song", "Options", 0); info.addDefaultKeypress ('i', ctrl); info.setTicked (session.liveInput()); break;
            case copyFigures:     info.setInfo ("Copy figures", "Copies the figures as text", "Options", 0); info.addDefaultKeypress ('c', ctrl); break;
            case audioSettings:   info.setInfo ("Audio settings...", "The audio device, its rate and its inputs", "Options", 0); info.addDefaultKeypress (',', ctrl); break;
            case savePreset:      info.setInfo ("Save preset...", "Saves the face's settings as a VST3 preset for a DAW", "Options", 0); info.addDefaultKeypress ('s', ctrl); break;
            default: break;
        }
    }

    bool SongPanel::perform (const InvocationInfo& info)
    {
        switch (info.commandID)
        {
            case openSong:
                // The chooser lives in a member because launchAsync returns at once; a new dialog
                // replaces the previous one.
                chooser = std::make_unique<juce::FileChooser> ("Open a song", juce::File (settings.getValue ("lastFolder")), filePatterns(), false);
                chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                      [this] (const juce::FileChooser& c) { if (c.getResult() != juce::File()) open (c.getResult()); });
                break;
            case playPause:
                // Live input goes off first, so the processor is handed back to the song before
                // playback toggles.
                session.setLiveInput (false);
                session.player.togglePlay();
                break;
            case stopSong:     session.player.stop(); break;
            case toggleLoop:   session.player.setLooping (! session.player.isLooping()); break;
            case masterSong:
                // An out-of-range typed goal gives nothing, and mastering does not start.
                if (const auto goal = chosenGoal())
                {
                    // The chosen format is copied into the Session before it starts mastering.
                    readFormat();
                    session.master (*goal);
                }
                break;
            case cancelWork:   session.cancel(); break;
            case exportSong:   chooseExport(); break;
            case toggleLiveInput: session.setLiveInput (! session.liveInput()); break;
            case copyFigures:  juce::SystemClipboard::copyTextToClipboard (figuresText()); break;
            case audioSettings: showAudioSettings(); break;
            case savePreset:   choosePreset(); break;
            default: return false;
        }
        // Updates at once rather than waiting for the next timer tick, so buttons and menus
        // reflect the command's effect.
        refresh();
        commands.commandStatusChanged();
        return true;
    }

    std::optional<Goal> SongPanel::chosenGoal()
    {
        const int id = target.getSelectedId();
        // A preset target goes straight to a Goal; id 0 is clamped to the first target, as in the
        // destructor.
        if (id != customTarget)
            return goalOf (render::deliveryTargets[(size_t) std::max (0, id - 1)]);
        const double l = lufs.getText().getDoubleValue(), c = ceiling.getText().getDoubleValue();
        // Typed values are read as numbers and checked: loudness from -70 to 0 LUFS, ceiling
        // between the render module's lowest and highest limits. "-9" and "-1" pass; "-80" fails.
        if (l < -70.0 || l > 0.0 || c < render::lowestCeilingDbtp || c > render::highestCeilingDbtp)
        {
            news.setText ("type a loudness from -70 to 0 LUFS and a ceiling from -20 to 0 dBTP", juce::dontSendNotification);
            return std::nullopt;
        }
        return Goal { l, c };
    }

    void SongPanel::readFormat()
    {
        const int c = container.getSelectedId(), b = bits.getSelectedId();
        // Id 1 becomes nullopt, meaning as the song. Other ids subtract the offset of 2 that the
        // constructor added.
        session.format.container = c > 1 ? std::optional<render::Container> ((render::Container) (c - 2)) : std::nullopt;
        session.format.encoding = b > 1 ? std::optional<render::Encoding> ((render::Encoding) (b - 2)) : std::nullopt;
        session.format.dither = true;
    }

    void SongPanel::chooseExport()
    {
        const auto* song = session.song();
        if (song == nullptr)
            return;
        readFormat();
        const juce::File source (song->path);
        // Proposes a sibling of the source named "-master" plus the extension the chosen format
        // gives: "song.wav" becomes "song-master" with that extension.
        const auto proposal = source.getSiblingFile (source.getFileNameWithoutExtension() + "-master" + juce::String (extensionFor (*song, session.format)));
        chooser = std::make_unique<juce::FileChooser> ("Export the master", proposal, filePatterns(), false);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this, source] (const juce::FileChooser& c)
        {
            const auto file = c.getResult();
            if (file == juce::File())
                return;
            settings.setValue ("lastFolder", file.getParentDirectory().getFullPathName());
            // Any other file is exported without asking. Choosing the source itself needs a second
            // confirmation, beyond the chooser's overwrite warning, because the song's own samples
            // would be replaced.
            if (file != source)
                return session.exportTo (file, false);
            juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Replace the song?")
                                              .withMessage ("The export would replace " + source.getFileName() + " itself. The original samples are then lost.")
                                              .withButton ("Replace").withButton ("Cancel").withAssociatedComponent (this),
                                          [this, file] (int button) { if (button == 1) session.exportTo (file, true); });
        });
    }

    void SongPanel::choosePreset()
    {
        const juce::File folder (settings.getValue ("lastFolder"));
        // Starts in the last folder with the name Korvel.vstpreset.
        chooser = std::make_unique<juce::FileChooser> ("Save the settings as a preset", folder.getChildFile ("Korvel.vstpreset"), "*.vstpreset", false);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& c)
        {
            const auto file = c.getResult();
            if (file == juce::File())
                return;
            const auto saved = render::saveVst3Preset (file.getFullPathName().toStdString(), session.presetState());
            // The outcome goes to the Session's news line, either the file name with the error
            // marked as one, or "saved" and the name.
            session.say (saved.failed() ? file.getFileName() + ": " + juce::String (saved.error()) : "saved " + file.getFileName(), saved.failed());
        });
    }

    void SongPanel::showOptions()
    {
        juce::PopupMenu menu;
        // Items are commands, so their ticks, active states and shortcuts come from
        // getCommandInfo.
        menu.addCommandItem (&commands, toggleLiveInput);
        menu.addCommandItem (&commands, audioSettings);
        menu.addCommandItem (&commands, copyFigures);
        menu.addCommandItem (&commands, savePreset);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton));
    }

    bool SongPanel::isInterestedInFileDrag (const juce::StringArray& files)
    {
        // Any non-empty drag is accepted; the file is not checked here.
        return ! files.isEmpty();
    }

    void SongPanel::filesDropped (const juce::StringArray& files, int, int)
    {
        // Only the first of several dropped files is opened.
        open (juce::File (files[0]));
    }

    void SongPanel::timerCallback()
    {
        // Command states are rechecked only when the Session reports a change, but the panel
        // refreshes on every tick so the position and time keep moving.
        if (session.poll())
            commands.commandStatusChanged();
        refresh();
    }

    void SongPanel::refresh()
    {
        const auto* song = session.song();
        const auto work = session.work();

        playButton.setButtonText (session.player.isPlaying() ? "Pause" : "Play");
        loopButton.setToggleState (session.player.isLooping(), juce::dontSendNotification);
        const bool idle = work == Session::Work::none;
        openButton.setEnabled (idle);
        for (auto* b : { &playButton, &stopButton })
            b->setEnabled (song != nullptr);
        masterButton.setEnabled (song != nullptr && idle);
        exportButton.setEnabled (song != nullptr && idle);
        cancelButton.setEnabled (! idle);
        progress.setVisible (! idle);
        // The ProgressBar holds a reference to this value and reads it when it repaints.
        progressValue = session.progress();

        // Passes the open song's peaks together with those of the last rendered file; with no song
        // the first is empty.
        position.setPeaks (song != nullptr ? song->overview : std::vector<float> {}, session.lastOverview());
        if (song != nullptr)
        {
            // Clamping the frame count to 1 keeps a zero-frame song from dividing by zero.
            position.setPosition ((double) session.player.position() / (double) std::max<int64_t> (1, song->info.frames));
            // Player positions are in song frames, so dividing by the song's own sample rate gives
            // seconds.
            time.setText (clock ((double) session.player.position() / song->info.sampleRate) + " / " + clock (song->seconds()),
                          juce::dontSendNotification);
        }

        // With no song or no render the cells show empty strings. The before column never has a
        // reduction, so its last cell shows "-".
        const auto shownBefore = song != nullptr ? figuresOf (song->figures, std::nullopt) : std::array<std::string, 6> {};
        const auto* last = session.lastRender();
        const auto shownAfter = last != nullptr ? figuresOf (last->after, last->maxGainReductionDb) : std::array<std::string, 6> {};
        for (size_t i = 0; i < (size_t) figureCount; ++i)
        {
            before[i].setText (shownBefore[i], juce::dontSendNotification);
            after[i].setText (shownAfter[i], juce::dontSendNotification);
        }

        auto line = session.news();
        // When live input is on and there is no news, the line says whether the input is muted, as
        // the audio settings set it.
        if (session.liveInput() && line.isEmpty())
            line = (bool) inputMuted.getValue() ? "live input: the audio input is muted to avoid a feedback loop (Options, Audio settings)"
                                                : "live input: the audio input plays through Korvel";
        news.setText (line, juce::dontSendNotification);
        // Error news uses the warning colour; other news uses the label's normal text colour.
        news.setColour (juce::Label::textColourId, session.newsIsError() ? PanelLook::warning() : findColour (juce::Label::textColourId));
    }

    void SongPanel::paint (juce::Graphics& g)
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawHorizontalLine (0, 0.0f, (float) getWidth());
    }

    void SongPanel::resized()
    {
        auto area = getLocalBounds().reduced (10, 8);
        const int rowHeight = 28, gap = 6;

        // The top row is 16 pixels taller than the others; its buttons keep the normal 28-pixel
        // height, centred in it.
        auto row = area.removeFromTop (rowHeight + 16);
        for (auto* b : { &openButton, &playButton, &stopButton, &loopButton })
        {
            b->setBounds (row.removeFromLeft (70).withSizeKeepingCentre (70, rowHeight));
            row.removeFromLeft (gap);
        }
        optionsButton.setBounds (row.removeFromRight (80).withSizeKeepingCentre (80, rowHeight));
        row.removeFromRight (gap);
        time.setBounds (row.removeFromRight (100));
        // The overview bar takes whatever width is left between the four buttons on the left and
        // the time and Options on the right.
        position.setBounds (row);

        area.removeFromTop (gap);
        row = area.removeFromTop (rowHeight);
        targetLabel.setBounds (row.removeFromLeft (54));
        target.setBounds (row.removeFromLeft (230));
        row.removeFromLeft (gap);
        // The typed-in fields still take their space when hidden, so the format controls on the
        // right do not move as the target changes.
        const bool typed = target.getSelectedId() == customTarget;
        for (auto* c : std::initializer_list<juce::Component*> { &lufs, &lufsLabel, &ceiling, &ceilingLabel })
            c->setVisible (typed);
        lufs.setBounds (row.removeFromLeft (50));
        lufsLabel.setBounds (row.removeFromLeft (44));
        ceiling.setBounds (row.removeFromLeft (50));
        ceilingLabel.setBounds (row.removeFromLeft (48));
        exportButton.setBounds (row.removeFromRight (80));
        row.removeFromRight (gap);
        bits.setBounds (row.removeFromRight (120));
        bitsLabel.setBounds (row.removeFromRight (46));
        row.removeFromRight (gap);
        container.setBounds (row.removeFromRight (110));
        containerLabel.setBounds (row.removeFromRight (34));

        area.removeFromTop (gap);
        row = area.removeFromTop (rowHeight);
        masterButton.setBounds (row.removeFromLeft (90));
        row.removeFromLeft (gap);
        cancelButton.setBounds (row.removeFromLeft (80));
        row.removeFromLeft (gap);
        progress.setBounds (row.removeFromLeft (180).reduced (0, 4));
        row.removeFromLeft (gap);
        news.setBounds (row);

        area.removeFromTop (gap);
        auto labels = area.removeFromLeft (60);
        // The remaining height splits into three rows: names, before and after. The 60-pixel label
        // column skips the first row so "before" and "after" line up with their cells.
        const int cellHeight = area.getHeight() / 3;
        labels.removeFromTop (cellHeight);
        beforeLabel.setBounds (labels.removeFromTop (cellHeight));
        afterLabel.setBounds (labels.removeFromTop (cellHeight));
        // Six equal columns; the remainder of the width after the integer division stays unused at
        // the right edge.
        const int cellWidth = area.getWidth() / figureCount;
        for (size_t i = 0; i < (size_t) figureCount; ++i)
        {
            auto column = area.removeFromLeft (cellWidth).reduced (2, 0);
            names[i].setBounds (column.removeFromTop (cellHeight));
            before[i].setBounds (column.removeFromTop (cellHeight).reduced (0, 1));
            after[i].setBounds (column.removeFromTop (cellHeight).reduced (0, 1));
        }
    }
}
