// Broadcast-wave metadata: the codec of the "bext" chunk body, the
// originator reference's fields, the process-wide default texts and the
// "Broadcast Wave File" type. The controller that fills a new recording's
// defaults from the options panel and the time-of-day conversions between
// the transport's and a file's sample rate are the audio model's
// (audio/files/broadcastattrcontroller.h).
#pragma once

#include "objects/cmobject.h"

class CmDate;
class CmTime;
class FFileType;
class FStream;
class String;
namespace Dovrel {
class IAttributes;
}

/** Attribute keys of the broadcast fields. */
namespace BroadcastKeys {
constexpr const char8* kDescription = "AudioBWFDescription";
constexpr const char8* kOriginator = "MediaAuthor";
constexpr const char8* kOriginatorReference = "AudioBWFOrigRef";
constexpr const char8* kRecordDate = "AudioRecordDate";
/** The clock reading of a take's stamp where "AudioRecordDate" cannot
 * hold it (integer: seconds since 1 January 1901 as the clock read, no
 * daylight-saving correction); absent everywhere else. */
constexpr const char8* kRecordClock = "AudioRecordClock";
constexpr const char8* kOriginTime = "AudioOriginTime";
constexpr const char8* kOriginSamples = "TempAttrOriginTimeSamples";
constexpr const char8* kSampleRate = "AudioSampleRate";
constexpr const char8* kUMID = "AudioMUID";
constexpr const char8* kCodingHistory = "AudioBWFCodingHistory";
constexpr const char8* kLoudnessValue = "AudioBWFLoudnessValue";
constexpr const char8* kLoudnessRange = "AudioBWFLoudnessRange";
constexpr const char8* kMaxTruePeak = "AudioBWFMaxTruePeakLevel";
constexpr const char8* kMaxMomentary = "AudioBWFMaxMomentaryLoudness";
constexpr const char8* kMaxShortTerm = "AudioBWFMaxShortTermLoudness";
} // namespace BroadcastKeys

/** The bytes of the bext text fields; a text goes in as UTF-8, cut before
 * the first character that does not fit whole. */
namespace BroadcastFields {
constexpr int32 kDescriptionBytes = 256;
constexpr int32 kOriginatorBytes = 32;
constexpr int32 kReferenceBytes = 32;
} // namespace BroadcastFields
/** Whether the text goes whole into a bext text field of that many bytes. */
bool fitsBroadcastField (const String& text, int32 bytes);

/** Moves values between a "bext" body and a file's attributes. Made on the
 * stack by a format handler for one call sequence; borrows the set. Integers
 * go through the stream's byte order. Not for the audio thread. */
class ABroadcastChunkHandler
{
public:
	/** The fixed part of the body. */
	static constexpr int32 kFixedSize = 602;
	/** The room a new chunk keeps for the coding history. */
	static constexpr int32 kMinHistory = 200;
	/** The longest coding history a reader takes (a larger stated size is
	 * read up to this many bytes). */
	static constexpr int32 kMaxHistory = 1 << 20;

	explicit ABroadcastChunkHandler (Dovrel::IAttributes* attributes) : attributes (attributes) {}
	virtual ~ABroadcastChunkHandler () = default;

	/** 602 + max (200, bytes of the coding history). */
	int32 getChunkSize ();
	/** Writes the body at the stream's position; size -1 writes a new body,
	 * any other size rewrites a body of that size in place. False only
	 * without a stream. */
	bool writeChunk (FStream* stream, int64 size);
	/** Reads a body of the stated size into the attributes. False without a
	 * stream, or when the stream holds less than the fixed part (nothing is
	 * set then). */
	bool readChunk (FStream* stream, int64 size);

private:
	Dovrel::IAttributes* attributes;
};

/** Fills the template's fields of a 32-character originator reference in
 * the set (country, organisation, serial, random number; fields already
 * written stay) and writes HHMMSS of the time at position 17. A reference
 * of another length is left alone. */
void stampBroadcastReferenceTime (Dovrel::IAttributes* set, const CmTime& time);
/** A clock reading as the bext and iXML fields write it. */
struct BroadcastClock
{
	int32 year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
};
/** The date and time an "AudioRecordDate" value names: what CmTime's
 * readers give for it, or the set's "AudioRecordClock" where that is the
 * reading the value was made from (the hour the encoding cannot hold). */
BroadcastClock broadcastClockOf (Dovrel::IAttributes* set, uint32 value);
/** The set's "AudioRecordClock" (0 without one). */
uint32 getBroadcastRecordClock (Dovrel::IAttributes* set);
/** The time of the set's "AudioRecordDate" (present: whether it has one). */
CmTime getBroadcastRecordTime (Dovrel::IAttributes* set, bool& present);
/** "AudioRecordDate" = the date at the time of day (midnight without a
 * time); with a time, the reference is stamped with it too. */
void setBroadcastRecordDate (Dovrel::IAttributes* set, const CmDate& date, const CmTime* time);
/** The system's local date and time of a moment (Unix seconds), as
 * "AudioRecordDate" holds it: the clock reading of the time-zone data
 * (localtime_r) in CmTime's local-clock encoding, so that the fields written
 * from it (bext, iXML) read that clock also in the weeks where CmTime's own
 * daylight-saving period differs from the zone's. The one hour CmTime's
 * encoding cannot hold (2:00 to 3:00 on the day its period starts, a
 * reading the zone's clock shows where its own period began earlier) is
 * held as the reading an hour early: broadcastClockAt keeps the clock, and
 * setBroadcastRecordMoment stores it beside. Reads the C library's
 * time-zone state (after tzset). */
CmTime broadcastMomentAt (int64 unixSeconds);
/** The zone's clock reading of a moment, as "AudioRecordClock" holds it
 * (0 for a moment the C library cannot convert or before 1901). */
uint32 broadcastClockAt (int64 unixSeconds);
/** The same for the current time (one reading of the clock). */
CmTime broadcastMomentNow ();
/** The whole seconds a pre-record of secondsBefore takes off a moment (at
 * most a day; none for a negative or non-finite count). */
int64 broadcastSecondsBefore (double secondsBefore);
/** The moment (Unix seconds) less the seconds before it (a pre-record the
 * take holds ahead of the moment its recording began), as
 * broadcastMomentAt gives it: counted in UTC, so that a daylight-saving
 * change between the two moves the clock reading with it. */
CmTime broadcastMomentBefore (int64 unixSeconds, double secondsBefore);
/** "AudioRecordDate" = the moment, and the reference stamped with its time.
 * With the clock it was read from (broadcastClockAt; 0 for none), a
 * reading the moment cannot give back is kept as "AudioRecordClock", so
 * the bext and iXML fields and the reference name the clock as it read;
 * otherwise that attribute goes. */
void setBroadcastRecordMoment (Dovrel::IAttributes* set, const CmTime& moment, uint32 clock = 0);
/** The broadcast defaults of a new recording or export: description,
 * originator and reference from the defaults below, the record date now,
 * which also stamps the reference. Any thread that owns the set (a take's
 * file is made on the main thread); reads the defaults without a lock, as
 * the options panel sets them on the main thread. */
void fillBroadcastDefaults (Dovrel::IAttributes* set);
/** The description and originator alone from the defaults (a take that
 * records on while the record data change). */
void fillBroadcastTexts (Dovrel::IAttributes* set);

void setDefaultBroadcastDescription (const char16* text);
void setDefaultBroadcastOriginator (const char16* text);
void setDefaultBroadcastReference (const char16* text);
const String& getDefaultBroadcastDescription ();
const String& getDefaultBroadcastOriginator ();
const String& getDefaultBroadcastReference ();

/** The "Broadcast Wave File" type: a WAVE file carrying a "bext" chunk. */
FFileType& getBroadcastWaveFileType ();

/** "HH:MM:SS". */
void formatTimeOfDay (const CmTime& time, String& out);
/** "YYYY-MM-DD". */
void formatIsoDate (const CmDate& date, String& out);
