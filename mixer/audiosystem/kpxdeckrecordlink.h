// The audio-system device's side of the recorder: the recorder's callback
// answers whether the disk is full from the device's record time, counts
// recordings starting and stopping there, takes the device's pre-record time
// and sample size, lists the recorder's channels for the record time, and
// the device's disk-full abort stops the recording through the recorder (one
// report per recording). Main thread, except recordingChanged (the thread
// that punches: atomic adds only on the device's side).
#pragma once

#include "engine/record/kpxrecorder.h"

#include <atomic>

class KpxDeck;

class KpxDeckRecordLink : public IKpxRecorderCallback
{
public:
	/** Borrows both; installs itself as the device's channel collector and
	 * abort handler and as the recorder's callback. */
	KpxDeckRecordLink (KpxDeck& deck, KPXRecorder& recorder);
	~KpxDeckRecordLink ();
	KpxDeckRecordLink (const KpxDeckRecordLink&) = delete;
	KpxDeckRecordLink& operator= (const KpxDeckRecordLink&) = delete;

	/** The device's pre-record time and sample size into the recorder's settings. */
	void applySettings ();

	/** Also asks the device for the automatic monitoring's decision at
	 * its next idle step. */
	void recordingChanged (KpxChannelRecord* channel, bool started, double time) override;
	/** Arming changed (main thread): the automatic monitoring decides. */
	void channelChanged (KpxChannelRecord* channel) override;
	bool isDiskFull () override;
	/** Translated, posted as a notification. */
	void notify (const char8* message) override;
	/** The literal translated, the detail in place of its "%s", posted. */
	void notifyWith (const char8* literal, const std::string& detail) override;
	/** Translated, shown as the host's notice of the message (the takes
	 * record on: the transport keeps its keys); a count above 1 adds how
	 * often it happened in this recording, in place of the notice's text.
	 * Any thread. */
	void notifyOngoing (const char8* message, int32 count) override;
	void notifyOngoingBelow (const char8* message, int32 count, const char8* below) override;
	/** notifyWith's text, shown as the host's notice of the literal. */
	void notifyOngoingWith (const char8* literal, const std::string& detail) override;
	/** Translated, shown by the host at once while the step runs (many
	 * takes finishing at once), taken away after it. Main thread. */
	void showProgress (const char8* text, bool on) override;
	/** The words of a count above 1 ("%d" the count). */
	static constexpr const char8* kLossCountLiteral = "It happened %d times in this recording; the takes went on recording.";
	/** Notifications posted (tests). */
	int32 countNotifications () const { return notifications; }

private:
	KpxDeck& deck;
	KPXRecorder& recorder;
	std::atomic<int32> notifications {0};
};
