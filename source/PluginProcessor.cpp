#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "MeterScale.h"
#include "Parameters.h"
#include "dsp/GainMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String toString (std::string_view text) { return juce::String (text.data(), text.size()); }

    // The last argument only picks the class the parameter's kind is made as.
    juce::AudioParameterBool* makeParameter (const korvel::params::Declaration& d, juce::AudioParameterBool*)
    {
        return new juce::AudioParameterBool ({ toString (d.id), 0 }, toString (d.name), korvel::params::isOn (d.defaultValue));
    }

    juce::AudioParameterFloat* makeParameter (const korvel::params::Declaration& d, juce::AudioParameterFloat*)
    {
        // The plain constructor fixes two decimals in the value text (from its 0.01 step); the
        // finer step is set afterwards and the text keeps two decimals.
        auto* p = new juce::AudioParameterFloat ({ toString (d.id), 0 }, toString (d.name), 0.0f, 1.0f, d.defaultValue);
        p->range = juce::NormalisableRange<float> (0.0f, 1.0f, korvel::params::step, 1.0f);
        return p;
    }

    // NaN and infinite samples from upstream would poison every band filter's history for good,
    // so they reach the engine as silence, like the tiny values.
    inline double engineInput (double x) noexcept
    {
        return std::isfinite (x) ? korvel::gain::flushTiny (x) : 0.0;
    }
}

KorvelAudioProcessor::KorvelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      dsp (std::make_unique<CDSP> (korvel::params::engineScales()))
{
    // In index order: the order in which they are added is the index the host sees.
    parameters.forEach ([this] (auto index, auto*& slot)
    {
        slot = makeParameter (korvel::params::declarationOf (index), slot);
        addParameter (slot);
    });

    // Hosts prepare before processing; this only keeps an unprepared engine well defined.
    prepareEngine (44100.0, CDSP::defaultBlockFrames);
}

KorvelAudioProcessor::~KorvelAudioProcessor() = default;

const juce::String KorvelAudioProcessor::getName() const { return "Korvel"; }

void KorvelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepareEngine (sampleRate, juce::jmax (1, maximumExpectedSamplesPerBlock));
}

void KorvelAudioProcessor::prepareEngine (double sampleRate, int maxBlockFrames)
{
    dsp->prepare (sampleRate, maxBlockFrames);
    frameSettings.resize ((size_t) maxBlockFrames);
    doubleBuffer.setSize (juce::jmax (2, getTotalNumOutputChannels()), maxBlockFrames);
}

void KorvelAudioProcessor::releaseResources() {}

void KorvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! enableParam->get())
        return;

    const auto layout = beginBlock (buffer);
    if (! layout)
        return;

    // The block goes through the double-precision buffer in pieces of the prepared size, so a
    // host that sends longer blocks than it announced (an LV2 host may) never makes it allocate.
    const int channels = layout->stereo ? 2 : 1;
    const int numSamples = buffer.getNumSamples();
    const int piece = (int) frameSettings.size();
    double outL = 0.0, outR = 0.0;
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = juce::jmin (piece, numSamples - start);
        doubleBuffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* from = buffer.getReadPointer (ch, start);
            std::copy (from, from + n, doubleBuffer.getWritePointer (ch));
        }

        runEngine (doubleBuffer.getWritePointer (0), layout->stereo ? doubleBuffer.getWritePointer (1) : nullptr, n,
                   layout->mono);

        outL = juce::jmax (outL, doubleBuffer.getMagnitude (0, 0, n));
        if (layout->stereo)
            outR = juce::jmax (outR, doubleBuffer.getMagnitude (1, 0, n));
        for (int ch = 0; ch < channels; ++ch)
        {
            const double* from = doubleBuffer.getReadPointer (ch);
            std::transform (from, from + n, buffer.getWritePointer (ch, start), [] (double x) { return (float) x; });
        }
    }

    publishMeters (outL, outR);
}

void KorvelAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (! enableParam->get())
        return;

    const auto layout = beginBlock (buffer);
    if (! layout)
        return;

    const int numSamples = buffer.getNumSamples();
    runEngine (buffer.getWritePointer (0), layout->stereo ? buffer.getWritePointer (1) : nullptr, numSamples, layout->mono);
    publishMeters (buffer.getMagnitude (0, 0, numSamples),
                   layout->stereo ? buffer.getMagnitude (1, 0, numSamples) : 0.0);
}

template <typename Sample>
std::optional<KorvelAudioProcessor::BlockLayout> KorvelAudioProcessor::beginBlock (juce::AudioBuffer<Sample>& buffer)
{
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = numInputs; ch < numOutputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (buffer.getNumChannels() == 0)
        return std::nullopt;

    const BlockLayout layout { numInputs >= 2 && numOutputs >= 2 && buffer.getNumChannels() >= 2, numOutputs < 2 };

    const double inputGain = korvel::params::gainFactor (korvel::params::input, inputParam->get());
    inputPeakL = korvel::gain::flushTiny ((double) buffer.getMagnitude (0, 0, numSamples) * inputGain);
    inputPeakR = layout.stereo ? korvel::gain::flushTiny ((double) buffer.getMagnitude (1, 0, numSamples) * inputGain) : 0.0;
    return layout;
}

void KorvelAudioProcessor::runEngine (double* left, double* right, int numSamples, bool mono)
{
    // Every parameter is read once per sample, in order; the engine then takes the samples and
    // their settings a piece at a time.
    const double fs = getSampleRate();
    const int piece = (int) frameSettings.size();
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = juce::jmin (piece, numSamples - start);
        double* l = left + start;
        double* r = right != nullptr ? right + start : l;

        for (int k = 0; k < n; ++k)
        {
            l[k] = engineInput (l[k]);
            if (r != l)
                r[k] = engineInput (r[k]);

            readFrameSettings (frameSettings[(size_t) k]);
        }

        dsp->processBlock (l, r, l, r, n, fs, frameSettings.data(), mono);
    }
}

// Each parameter's value goes to the field its row names; Enable has none.
void KorvelAudioProcessor::readFrameSettings (CDSP::FrameSettings& frame)
{
    parameters.forEach ([&frame] (auto index, auto* parameter)
    {
        constexpr auto field = korvel::params::declarationOf (decltype (index)::value).engine;
        if constexpr (field.amount != nullptr)
            frame.*field.amount = parameter->get();
        else if constexpr (field.on != nullptr)
            frame.*field.on = parameter->get();
    });
}

// The meters use the gains in force at the end of the block.
void KorvelAudioProcessor::publishMeters (double outL, double outR)
{
    const double maximizeGain = korvel::params::gainFactor (korvel::params::maximize, maximizeParam->get());
    const double outputGain = korvel::params::gainFactor (korvel::params::output, outputParam->get());
    const bool monitor = monitorParam->get();
    outputPeakL = outL;
    outputPeakR = outR;

    const double inL = inputPeakL;
    const double inR = inputPeakR;

    const double ratio = korvel::meters::gainReductionRatio (juce::jmax (inL, inR), juce::jmax (outL, outR),
                                                            maximizeGain, outputGain, monitor);
    const double monitorGain = korvel::meters::monitorGain (maximizeGain, monitor);
    grLeds = getNumOfLEDsGR (ratio);

    const double newInputHold = juce::jmax (inputHold.load(), juce::jmax (inL, inR));
    const double newOutputHold = juce::jmax (outputHold.load(), juce::jmax (outL, outR));
    inputHold = newInputHold;
    outputHold = newOutputHold;
    inputHoldDb = juce::jmax (korvel::meters::emptyReadoutDb, korvel::gain::factorToDb (newInputHold));
    outputHoldDb = juce::jmax (korvel::meters::emptyReadoutDb, korvel::gain::factorToDb (newOutputHold));

    double hold = grHold.load();
    if (ratio > hold)   // a ratio of 0 / 0 leaves the hold as it was
    {
        hold = ratio;
        grHold = hold;
    }
    grHoldDb = korvel::gain::factorToDb (hold);

    inputLedsL = getNumOfLEDs (inL);
    inputLedsR = getNumOfLEDs (inR);
    outputLedsL = getNumOfLEDs (outL * monitorGain);
    outputLedsR = getNumOfLEDs (outR * monitorGain);
}

double KorvelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KorvelAudioProcessor::acceptsMidi() const { return false; }
bool KorvelAudioProcessor::producesMidi() const { return false; }
bool KorvelAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KorvelAudioProcessor::createEditor()
{
    return new KorvelAudioProcessorEditor (*this);
}

bool KorvelAudioProcessor::hasEditor() const { return true; }

// There is one program. It is named because VST3 hosts list it, and the VST3 conformance
// rules do not allow a listed program without a name.
int KorvelAudioProcessor::getNumPrograms() { return 1; }
int KorvelAudioProcessor::getCurrentProgram() { return 0; }
void KorvelAudioProcessor::setCurrentProgram (int) {}
const juce::String KorvelAudioProcessor::getProgramName (int) { return "Default"; }
void KorvelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool KorvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return input == output;
}

int KorvelAudioProcessor::getNumOfLEDs (double level) noexcept { return korvel::meters::ledsForLevel (level); }
int KorvelAudioProcessor::getNumOfLEDsGR (double ratio) noexcept { return korvel::meters::ledsForGainReduction (ratio); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvelAudioProcessor();
}
