#include "mixer/audiosystem/kpxdeckrecordlink.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"

#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "core/fstring.h"

#include <cstring>
#include <string>

KpxDeckRecordLink::KpxDeckRecordLink (KpxDeck& deck, KPXRecorder& recorder) : deck (deck), recorder (recorder)
{
	recorder.setCallback (this);
	deck.setChannelCollector (
	    [] (void* context, std::vector<KpxRecordChannel>& list) {
		    KPXRecorder& r = static_cast<KpxDeckRecordLink*> (context)->recorder;
		    for (int32 i = 0; i < r.getChannelCount (); i++)
		    {
			    KpxChannelRecord* channel = r.getChannel (i);
			    KpxOpRecorder* bus = channel->getInputBus ();
			    list.push_back ({nullptr, bus ? bus->getChannelCount () : 0, channel->getRecordEnable () > 0,
			                     channel->getReservedBytes ()});
		    }
	    },
	    this);
	// The device's disk-full check stops the recording through the recorder:
	// punch-out, transport stop, one message per recording.
	deck.setAbortHandler (
	    [] (void* context, const char16*) {
		    static_cast<KpxDeckRecordLink*> (context)->recorder.reportRecordError (KPXRecorder::kDiskFullMessage, false);
	    },
	    this);
	applySettings ();
}

KpxDeckRecordLink::~KpxDeckRecordLink ()
{
	deck.setChannelCollector (nullptr, nullptr);
	deck.setAbortHandler (nullptr, nullptr);
	recorder.setCallback (nullptr);
}

void KpxDeckRecordLink::applySettings ()
{
	recorder.settings.preRecordSeconds = deck.getPreRecordSeconds ();
	recorder.settings.sampleSize = deck.getBitDepth ();
	recorder.settings.inputLatency = deck.getRecordShiftSamples ();
	recorder.settings.includeChannelLatency = (deck.getFlags () & KpxDeck::kRecordLatencyCompensation) != 0;
}

void KpxDeckRecordLink::recordingChanged (KpxChannelRecord*, bool started, double time)
{
	deck.recordStartStop (started, time);
	// The thread that punches touches no value: the next idle step decides.
	deck.requestMonitoringUpdate ();
}

void KpxDeckRecordLink::channelChanged (KpxChannelRecord* channel)
{
	if (channel)
		deck.recordStateChanged (*channel);
}

bool KpxDeckRecordLink::isDiskFull ()
{
	return deck.isRecordTimeExhausted ();
}

void KpxDeckRecordLink::notify (const char8* message)
{
	notifications++;
	tellHostWarning (getTranslatedLiteral (message));
}

void KpxDeckRecordLink::showProgress (const char8* text, bool on)
{
	IHostBehaviour* host = hostBehaviour ();
	if (!host)
		return;
	if (on && text)
		host->showBusy (getTranslatedLiteral (text));
	else
		host->endBusy ();
}

namespace {
/** The literal translated, the detail (UTF-8) in place of its "%s". */
std::u16string translatedWith (const char8* literal, const std::string& detail)
{
	const char16* translated = getTranslatedLiteral (literal);
	std::u16string text = translated ? translated : u"";
	if (const size_t at = text.find (u"%s"); at != std::u16string::npos)
	{
		String wide;
		wide.assignUtf8 (detail.c_str ());
		text.replace (at, 2, wide.text16 ());
	}
	return text;
}
} // namespace

void KpxDeckRecordLink::notifyWith (const char8* literal, const std::string& detail)
{
	notifications++;
	// The takes of a removed record folder found waiting for room, written
	// or lost: the notice that they are being written no longer holds.
	// By text: a constant's literal need not have one address in every unit.
	const auto is = [literal] (const char8* constant) { return literal && std::strcmp (literal, constant) == 0; };
	if (is (KPXRecorder::kRemovedFolderNoRoomMessage) || is (KPXRecorder::kRemovedFolderMessage) ||
	    is (KPXRecorder::kRemovedFolderLostMessage))
		tellHostNotice (KPXRecorder::noticeKeyOf (KPXRecorder::kRemovedFolderWritingMessage), u"", false);
	tellHostWarning (translatedWith (literal, detail).c_str ());
}

void KpxDeckRecordLink::notifyOngoingWith (const char8* literal, const std::string& detail)
{
	if (!literal)
		return;
	notifications++;
	// Fresh: each telling names takes not told before.
	tellHostNotice (KPXRecorder::noticeKeyOf (literal), translatedWith (literal, detail).c_str (), true);
}

void KpxDeckRecordLink::notifyOngoing (const char8* message, int32 count)
{
	notifyOngoingBelow (message, count, nullptr);
}

void KpxDeckRecordLink::notifyOngoingBelow (const char8* message, int32 count, const char8* below)
{
	if (!message)
		return;
	notifications++;
	const char16* translated = getTranslatedLiteral (message);
	std::u16string text = translated ? translated : u"";
	if (count > 1)
	{
		const char16* counted = getTranslatedLiteral (kLossCountLiteral);
		std::u16string line = counted ? counted : u"";
		if (const size_t at = line.find (u"%d"); at != std::u16string::npos)
		{
			const std::string number = std::to_string (count);
			line.replace (at, 2, std::u16string (number.begin (), number.end ()));
		}
		text += u"\n" + line;
	}
	// The line told before in this notice (the pre-record's loss) stays below.
	if (const char16* earlier = below ? getTranslatedLiteral (below) : nullptr)
		text += u"\n" + std::u16string (earlier);
	tellHostNotice (KPXRecorder::noticeKeyOf (message), text.c_str (), count <= 1);
}
