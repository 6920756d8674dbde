/*
 * Checks the settings through the attributes they write, using in-memory attribute sets in place
 * of real files. The first test switches options and widths and compares the resulting markers;
 * the second follows the rate, origin time and coding history, then storing, loading and copying.
 * Within each test one settings object is changed step by step, so later expectations rest on the
 * earlier steps and the order cannot be changed freely.
 */
#include "export/job/commonaudiofilehandlersettings.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/media/mediaattributes.h"

#include "core/iptr.h"
#include "storage/ffiletype.h"
#include "ui/controllers/uvaluecontainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Only the description varies between the tests, because it is what the settings use to tell a
// WAVE type from another.
FFileType fileFormatType (const char16* description)
{
	return FFileType (description, u"WAVE", u"wav", u"wav", u"audio/wav");
}

/** The file attributes the settings write, as "key=value" words. */
std::string fileFormatMarkers (CommonAudioFileHandlerSettings& settings)
{
	auto file = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
	// What a file may carry from before: the markers the options remove.
	attrs::setInt (file.get (), "NoWaveRF64Format", 1, 0);
	// With both markers present beforehand, their absence from the result shows that applyTo
	// removed them, not merely that it did not set them.
	attrs::setInt (file.get (), "NoWaveExtensibleFormat", 1, 0);
	settings.applyTo (file.get ());
	std::string words;
	// The order of this list fixes the order of the words in the result, and a key without an
	// integer adds no word. Expected strings have to follow the same order.
	for (const char8* key : {"ChunkIXML", "InsertDefinition", "ChunkBroadast", "NoWaveRF64Format",
	                         "NoWaveExtensibleFormat", "AudioSampleFormat"})
		if (int64 value = 0; attrs::getInt (file.get (), key, value))
			words += std::string (words.empty () ? "" : " ") + key + "=" + std::to_string (value);
	return words;
}

} // namespace

TEST (FileFormatSettings, TheOptionsAndWhatTheyWrite)
{
	FFileType wave = fileFormatType (u"Wave File");
	CommonAudioFileHandlerSettings settings (&wave);
	UValueContainer& options = settings.getValues ();
	EXPECT_TRUE (settings.isWaveType ());
	// The defaults: iXML on, 32-bit float, WAVE without suppressions.
	EXPECT_EQ (fileFormatMarkers (settings), "ChunkIXML=1 AudioSampleFormat=2");

	struct Case
	{
		const char8* option;
		int32 value;
		const char* written;
	};
	// The rows build on each other. The second switches insertIXML off for good, so ChunkIXML is
	// missing from there on, and noWaveRF64Format stays on from the third. In the last row the
	// extensible marker goes although its option is still on, because it also needs waveFormat.
	const Case cases[] = {
	    {"insertGridDefinition", 1, "ChunkIXML=1 InsertDefinition=1 AudioSampleFormat=2"},
	    {"insertIXML", 0, "AudioSampleFormat=2"}, // clears the grid definition too
	    {"noWaveRF64Format", 1, "NoWaveRF64Format=1 AudioSampleFormat=2"},
	    {"noWaveExtensibleFormat", 1, "NoWaveRF64Format=1 NoWaveExtensibleFormat=1 AudioSampleFormat=2"},
	    {"waveFormat", 0, "NoWaveRF64Format=1 AudioSampleFormat=2"},
	};
	for (const Case& c : cases)
	{
		// The notifying setter is needed, as the dependent options change only through updateFrom.
		options.setIntValueAndNotifyByName (c.option, c.value);
		EXPECT_EQ (fileFormatMarkers (settings), c.written) << c.option;
	}
	// insertIXML is still off from the table above, so the grid definition is both cleared and
	// disabled.
	EXPECT_FALSE (options.isEnabledByName ("insertGridDefinition"));
	EXPECT_EQ (options.getIntValueByName ("insertGridDefinition"), 0);

	// The broadcast chunk: "editBCW" only with it, and it goes back off.
	EXPECT_FALSE (options.isEnabledByName ("editBCW"));
	options.setIntValueAndNotifyByName ("insertBCW", 1);
	EXPECT_TRUE (options.isEnabledByName ("editBCW"));
	options.setIntValueAndNotifyByName ("editBCW", 1);
	EXPECT_EQ (options.getIntValueByName ("editBCW"), 0);

	// Width by width.
	const std::pair<int64, const char*> formats[] = {{8, "0"}, {16, "1"}, {24, "1"}, {32, "2"}, {12, "-"}};
	for (const auto& [bits, format] : formats)
	{
		auto source = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
		// The source holds nothing but the width, so readFrom leaves the rate and the channel
		// count alone.
		attrs::setInt (source.get (), "AudioSampleSize", bits, 0);
		settings.readFrom (source.get ());
		// A new set for each width keeps an earlier format from showing through. For 12 bits no
		// format is written, getInt finds none and the result is "-".
		auto file = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
		settings.applyTo (file.get ());
		int64 written = -1;
		EXPECT_EQ (attrs::getInt (file.get (), "AudioSampleFormat", written) ? std::to_string (written) : "-", format)
		    << bits;
	}

	// Another type has no RF64 or extensible options and removes their marks.
	FFileType rf64 = fileFormatType (u"RF64 Wave File");
	CommonAudioFileHandlerSettings other (&rf64);
	EXPECT_EQ (other.getValues ().findValue ("noWaveRF64Format"), nullptr);
	EXPECT_EQ (other.getValues ().findValue ("noWaveExtensibleFormat"), nullptr);
	// The waveFormat option exists for this type too but starts off, and the two markers put in
	// beforehand are gone.
	EXPECT_EQ (fileFormatMarkers (other), "ChunkIXML=1 AudioSampleFormat=2");
}

TEST (FileFormatSettings, CodingHistoryAndRate)
{
	FFileType wave = fileFormatType (u"Broadcast Wave File");
	CommonAudioFileHandlerSettings settings (&wave);
	auto source = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
	// The constructor may have taken a rate from a transport, so a known rate is set before the
	// origin. The origin of 1.0 s below then stands for sample 44100.
	attrs::setFloat (source.get (), "AudioSampleRate", 44100, 0);
	settings.readFrom (source.get ());
	attrs::setFloat (settings.getBroadcastAttributes (), "AudioOriginTime", 1.0, 0);
	// A new rate keeps the origin's sample position; no rate is ignored.
	attrs::setFloat (source.get (), "AudioSampleRate", 48000, 0);
	attrs::setInt (source.get (), "AudioSampleSize", 24, 0);
	attrs::setInt (source.get (), "AudioChannels", 2, 0);
	settings.readFrom (source.get ());
	EXPECT_DOUBLE_EQ (attrs::floatOr (settings.getBroadcastAttributes (), "AudioOriginTime", 0), 44100.0 / 48000.0);
	// Text in place of a number is read as 0, which fails the check for a positive rate, so 48000
	// stays.
	attrs::setText16 (source.get (), "AudioSampleRate", String ("fast"), 0);
	settings.readFrom (source.get ());
	EXPECT_EQ (settings.getSampleRate (), 48000);
	// A rate no file can hold is ignored too (it did not convert to a whole
	// rate); an origin far beyond any count of frames stays as it is.
	for (double strange : {6.9e74, 2147483648.0, -1.0})
	{
		// 2147483648 is one above the largest rate accepted, and -1 falls below the lower bound.
		attrs::setFloat (source.get (), "AudioSampleRate", strange, 0);
		settings.readFrom (source.get ());
		EXPECT_EQ (settings.getSampleRate (), 48000) << strange;
	}
	// The position, 1e300 times 48000, is far above the 9.0e18 limit, so the origin is kept as it
	// is while the rate still changes to 44100.
	attrs::setFloat (settings.getBroadcastAttributes (), "AudioOriginTime", 1e300, 0);
	attrs::setFloat (source.get (), "AudioSampleRate", 44100, 0);
	settings.readFrom (source.get ());
	EXPECT_EQ (attrs::floatOr (settings.getBroadcastAttributes (), "AudioOriginTime", 0), 1e300);
	EXPECT_EQ (settings.getSampleRate (), 44100);
	// Restores an ordinary origin at 44100 and moves to 48000 again, so that the file written
	// below should carry 0.91875 s.
	attrs::setFloat (settings.getBroadcastAttributes (), "AudioOriginTime", 1.0, 0);
	attrs::setFloat (source.get (), "AudioSampleRate", 48000, 0);
	settings.readFrom (source.get ());

	settings.getValues ().setIntValueAndNotifyByName ("insertBCW", 1);
	auto file = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
	settings.applyTo (file.get ());
	String history;
	ASSERT_TRUE (attrs::getText (file.get (), "AudioBWFCodingHistory", history));
	EXPECT_EQ (history, String ("A=PCM,F=48000,W=24,M=stereo,T=Velora Dozu\r\n"));
	EXPECT_DOUBLE_EQ (attrs::floatOr (file.get (), "AudioOriginTime", 0), 44100.0 / 48000.0);
	EXPECT_EQ (CommonAudioFileHandlerSettings::codingHistory (44100, 16, 1), String ("A=PCM,F=44100,W=16,M=mono,T=Velora Dozu\r\n"));
	EXPECT_EQ (CommonAudioFileHandlerSettings::codingHistory (96000, 32, 6), String ("A=PCM,F=96000,W=32,T=Velora Dozu\r\n"));

	// Kept and read back by name; a copy has options of its own.
	auto stored = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
	// Both options now differ from their defaults, insertBCW on and insertIXML off, so a load that
	// did nothing would be noticed in the new object.
	settings.getValues ().setIntValueAndNotifyByName ("insertIXML", 0);
	settings.storeSettings (stored.get ());
	CommonAudioFileHandlerSettings fresh (&wave);
	fresh.loadSettings (stored.get ());
	EXPECT_EQ (fresh.getValues ().getIntValueByName ("insertBCW"), 1);
	EXPECT_EQ (fresh.getValues ().getIntValueByName ("insertIXML"), 0);
	auto copy = IPtr<CommonAudioFileHandlerSettings>::adopt (fresh.clone ());
	// The copy has its own container, so switching the option off there must not reach the object
	// it was cloned from.
	copy->getValues ().setIntValueAndNotifyByName ("insertBCW", 0);
	EXPECT_EQ (fresh.getValues ().getIntValueByName ("insertBCW"), 1);
	EXPECT_EQ (copy->getSampleRate (), fresh.getSampleRate ());
}
