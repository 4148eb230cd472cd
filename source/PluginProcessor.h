#pragma once

#include "Parameters.h"
#include "dsp/CDSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// One instance of the plug-in: its buses, its parameters, the engine, and the meter
// values that block processing publishes for the editor.
class KorvelAudioProcessor : public juce::AudioProcessor
{
public:
    KorvelAudioProcessor();
    ~KorvelAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Whether setStateInformation would read anything from a block: its container, text and
    // element are ours. Tools use it to refuse a file before rendering with it.
    static bool isStateBlock (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Lit LEDs (0 to 11) for a linear level, and for a gain-reduction ratio.
    static int getNumOfLEDs (double level) noexcept;
    static int getNumOfLEDsGR (double ratio) noexcept;

    // The parameters, owned by the base class, by index; each name below is bound to its index,
    // so the order of the declarations never decides which parameter a name reaches.
    korvel::params::Pointers<juce::AudioParameterBool, juce::AudioParameterFloat> parameters;

    juce::AudioParameterBool*& enableParam = parameters.get<korvel::params::enable>();
    juce::AudioParameterBool*& channelModeParam = parameters.get<korvel::params::channelMode>();
    juce::AudioParameterBool*& safeModeParam = parameters.get<korvel::params::safeMode>();
    juce::AudioParameterBool*& monitorParam = parameters.get<korvel::params::monitor>();
    juce::AudioParameterFloat*& maximizeParam = parameters.get<korvel::params::maximize>();
    juce::AudioParameterFloat*& releaseParam = parameters.get<korvel::params::release>();
    juce::AudioParameterFloat*& softkneeParam = parameters.get<korvel::params::softknee>();
    juce::AudioParameterFloat*& chLinkParam = parameters.get<korvel::params::chLink>();
    juce::AudioParameterFloat*& softclipParam = parameters.get<korvel::params::softclip>();
    juce::AudioParameterFloat*& inputParam = parameters.get<korvel::params::input>();
    juce::AudioParameterFloat*& outputParam = parameters.get<korvel::params::output>();

    // Meter values: written by the audio thread once per block, read (and the holds reset) by
    // the editor on the message thread. Only the latest value of each matters.
    std::atomic<int> inputLedsL { 0 }, inputLedsR { 0 }, outputLedsL { 0 }, outputLedsR { 0 }, grLeds { 0 };
    std::atomic<double> inputHoldDb { -99.9 }, outputHoldDb { -99.9 }, grHoldDb { 0.0 };
    std::atomic<double> inputHold { 0.0 }, outputHold { 0.0 };
    std::atomic<double> grHold { 1.0 };

    std::unique_ptr<CDSP> dsp;

    // Whether the editor shows the Maximize readout in dB (else percent). Message thread only.
    bool maximizeReadoutInDb = false;

    std::atomic<double> inputPeakL { 0.0 }, inputPeakR { 0.0 }, outputPeakL { 0.0 }, outputPeakR { 0.0 };

private:
    // How a block's channels reach the engine, found once per block.
    struct BlockLayout
    {
        bool stereo;   // two channels in and out
        bool mono;     // the output bus is mono
    };

    // Clears the outputs without an input and publishes the input peaks; nothing when the block
    // has no channels.
    template <typename Sample>
    std::optional<BlockLayout> beginBlock (juce::AudioBuffer<Sample>& buffer);

    // The engine over one or two channels in place; right is null for a single channel.
    void runEngine (double* left, double* right, int numSamples, bool mono);

    // The engine's settings for one frame, from the parameters' current values.
    void readFrameSettings (CDSP::FrameSettings& frame);

    // The meters from a block's output peaks (the right one 0 for a single channel).
    void publishMeters (double outL, double outR);

    void prepareEngine (double sampleRate, int maxBlockFrames);

    // Double-precision copy of a float block, a piece at a time, sized when prepared.
    juce::AudioBuffer<double> doubleBuffer;

    // The parameter values read for each sample of a block, sized in prepareToPlay for the largest
    // block; a longer block goes to the engine in pieces of this size.
    std::vector<CDSP::FrameSettings> frameSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelAudioProcessor)
};
