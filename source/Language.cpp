/*
 * Works out the user's first preferred language tag and derives two things from it: Japanese or
 * English window texts, and a default sans-serif face with CJK glyphs. preferredLanguage asks
 * macOS or Windows for their language list and otherwise reads environment variables, which pass
 * through tagFromLocaleName. applyFontRule chains preferredLanguage, the installed-face list and
 * choose, then writes the face into the default look-and-feel. aboutText and updateAlertText only
 * build strings, picking the language by the flag they are given.
 */
#include "Language.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_MAC || JUCE_IOS
 #include <CoreFoundation/CoreFoundation.h>
#elif JUCE_WINDOWS
 #include <windows.h>
 #include <vector>
#endif

namespace korvel::language
{
    juce::String tagFromLocaleName (const juce::String& localeName)
    {
        // Drops the modifier and the codeset, for example "ja_JP.UTF-8@euro" becomes "ja_JP",
        // which then turns into "ja-JP"; an empty name stays empty.
        const auto name = localeName.upToFirstOccurrenceOf ("@", false, false)
                                    .upToFirstOccurrenceOf (".", false, false)
                                    .trim();

        // These locales state no language, so they give the same empty tag as an unset
        // environment.
        if (name == "C" || name == "POSIX")
            return {};

        return name.replaceCharacter ('_', '-');
    }

    juce::String preferredLanguageFromEnvironment (const std::function<const char* (const char*)>& lookup)
    {
        // Each value the lookup returns is read as UTF-8.
        const auto valueOf = [&lookup] (const char* variable) { return juce::String (juce::CharPointer_UTF8 (lookup (variable))); };

        // LANGUAGE is a colon-separated priority list, so "fr:en" gives "fr"; an empty first
        // entry, as in ":en", falls through to the locale variables.
        const auto firstListed = valueOf ("LANGUAGE").upToFirstOccurrenceOf (":", false, false);
        if (firstListed.isNotEmpty())
            return tagFromLocaleName (firstListed);

        // The first one set wins, as in the C library's own lookup of the message locale.
        for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            const auto value = valueOf (variable);
            // A variable that is set but empty is skipped, just like an unset one.
            if (value.isNotEmpty())
                return tagFromLocaleName (value);
        }

        // None of the variables is set, so there is no preferred language.
        return {};
    }

    juce::String preferredLanguage()
    {
       #if JUCE_MAC || JUCE_IOS
        juce::String tag;

        // The array comes from a Copy call and is owned here, which is why it is released below
        // even when it holds nothing.
        if (auto languages = CFLocaleCopyPreferredLanguages())
        {
            if (CFArrayGetCount (languages) > 0)
            {
                // A tag longer than the buffer makes the conversion fail, and the tag then stays
                // empty.
                char buffer[128] = {};
                const auto first = (CFStringRef) CFArrayGetValueAtIndex (languages, 0);
                if (CFStringGetCString (first, buffer, (CFIndex) sizeof (buffer), kCFStringEncodingUTF8))
                    tag = juce::String (juce::CharPointer_UTF8 (buffer));
            }

            CFRelease (languages);
        }

        return tag;
       #elif JUCE_WINDOWS
        // The user's display languages in order of preference, as tags ("ja-JP"), each ended by
        // a null character and the whole list by one more.
        ULONG count = 0, length = 0;
        // The first call passes no buffer and only learns the list's length in characters,
        // terminators included.
        if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0)
            return {};

        std::vector<WCHAR> list (length);
        if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, list.data(), &length) || count == 0)
            return {};

        // The string stops at the first null, so only the first language is kept: "ja-JP", null,
        // "en-US", null, null gives "ja-JP".
        return juce::String (list.data());
       #else
        // Not through the framework's locale calls: they switch the whole process, host included,
        // to the environment's locale.
        return preferredLanguageFromEnvironment ([] (const char* variable) { return std::getenv (variable); });
       #endif
    }

    bool usesJapaneseTexts (const juce::String& languageTag)
    {
        // The prefix test is case-sensitive, so "JA-JP" gets English texts.
        return languageTag.startsWith ("ja");
    }

    Choice choose (const juce::String& languageTag, const juce::StringArray& installedTypefaces)
    {
        // Designed faces first, then faces with the same scripts that come with Windows, then
        // those Linux distributions ship (Noto CJK comes as .ttc collections, which not every
        // framework version scans). Every face must carry Latin letters too: the windows mix
        // both scripts ("Korvel", "Web").
        static const juce::StringArray chineseFaces { "PingFang SC", "Microsoft YaHei", "SimSun",
                                                      "Noto Sans CJK SC", "AR PL SungtiL GB", "IPAGothic" };
        static const juce::StringArray japaneseFaces { "Arial Unicode MS", "Yu Gothic", "Meiryo", "MS Gothic",
                                                       "Noto Sans CJK JP", "IPAGothic" };

        Choice choice;
        choice.japaneseTexts = usesJapaneseTexts (languageTag);

        // "zh" is tested first, and Chinese tags keep English texts; any other tag gets no
        // candidate list and so no face.
        const juce::StringArray* candidates = languageTag.startsWith ("zh") ? &chineseFaces
                                            : choice.japaneseTexts          ? &japaneseFaces
                                                                            : nullptr;
        // List order decides: the first name that exactly matches an installed face wins.
        if (candidates != nullptr)
            for (const auto& face : *candidates)
                if (installedTypefaces.contains (face))
                {
                    choice.sansSerifTypeface = face;
                    break;
                }

        return choice;
    }

    void applyFontRule()
    {
        const auto tag = preferredLanguage();

        // Listing the installed faces is slow on some systems; only CJK languages need it.
        if (! (tag.startsWith ("ja") || tag.startsWith ("zh")))
            return;

        // choose only runs for the same two prefixes it recognises; an empty result leaves the
        // current default face untouched.
        const auto choice = choose (tag, juce::Font::findAllTypefaceNames());
        if (choice.sansSerifTypeface.isNotEmpty())
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (choice.sansSerifTypeface);
    }

    AboutText aboutText (bool japanese)
    {
        const juce::String product (JucePlugin_Name);
        const juce::String version (JucePlugin_VersionString);
        const juce::String credit ("The Korvel project contributors");
        const juce::String copyright ("Copyright (c) 2026 The Korvel project contributors");

        if (japanese)
            return { product + juce::String (juce::CharPointer_UTF8 ("\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6")),
                     "Version:" + version + "\n"
                     + juce::String (juce::CharPointer_UTF8 (
                           "\xe3\x82\xb5\xe3\x82\xa6\xe3\x83\xb3\xe3\x83\x89\xe3\x83\x87\xe3\x82\xb6\xe3\x82\xa4\xe3\x83\xb3 : ")) + credit + "\n"
                     + juce::String (juce::CharPointer_UTF8 ("UI\xe3\x83\x87\xe3\x82\xb6\xe3\x82\xa4\xe3\x83\xb3 : ")) + credit + "\n"
                     + juce::String (juce::CharPointer_UTF8 ("\xe9\x96\x8b\xe7\x99\xba : ")) + credit + "\n"
                     + juce::String (juce::CharPointer_UTF8 ("\xe8\xb2\xa9\xe5\xa3\xb2 : ")) + credit + "\n"
                     + "\n" + copyright };

        // The braces fill the title first, then the message.
        return { "About " + product,
                 "Version:" + version + "\n"
                 "\n"
                 "Sound design : " + credit + "\n"
                 "UI Design : " + credit + "\n"
                 "Development : " + credit + "\n"
                 "Distribute : " + credit + "\n"
                 "\n" + copyright };
    }

    UpdateAlertText updateAlertText (bool japanese)
    {
        const juce::String product (JucePlugin_Name);
        const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

        // The four strings fill title, message, yes and no in that order, just like the English
        // return below.
        if (japanese)
            return { utf8 ("\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3\xe3\x81\xae")
                         + product
                         + utf8 ("\xe3\x81\x8c\xe3\x83\xaa\xe3\x83\xaa\xe3\x83\xbc\xe3\x82\xb9\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99"),
                     utf8 ("Web\xe3\x82\xb5\xe3\x82\xa4\xe3\x83\x88\xe3\x81\x8b\xe3\x82\x89\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3\xe3\x82\x92\xe5\x85\xa5\xe6\x89\x8b\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99\xe3\x81\x8b\xef\xbc\x9f "),
                     utf8 ("\xe3\x81\xaf\xe3\x81\x84"),
                     utf8 ("\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88") };

        return { "New " + product + " is released", "Do you want to get the new version ? ", "Yes, open the webpage", "No, check later" };
    }
}
