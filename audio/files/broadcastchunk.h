// Broadcast-wave metadata: the codec of the "bext" chunk body, the controller
// that fills a new recording's defaults, the process-wide default texts, the
// "Broadcast Wave File" type and the time-of-day conversions between the
// transport's and a file's sample rate.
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

/** Fills the broadcast defaults of a new recording or export into one
 * attribute set and binds the fields of the options panel to it. Main
 * thread (or the thread creating a record file). */
class ABroadcastAttrController : public CmObject
{
public:
	DECLARE_CMCLASS (ABroadcastAttrController, CmObject)

	/** With a set: keeps a reference. With null: a new set with the defaults. */
	explicit ABroadcastAttrController (Dovrel::IAttributes* attributes = nullptr);
	ABroadcastAttrController (const ABroadcastAttrController& other);
	ABroadcastAttrController& operator= (const ABroadcastAttrController&) = delete;
	~ABroadcastAttrController () override;

	/** Description, originator and reference from the defaults; the record
	 * date now, which also stamps the reference. */
	void fillDefaults ();
	/** "AudioRecordDate" = the date at the time of day (midnight without a
	 * time); with a time, the reference is stamped with it too. */
	void setRecordDate (const CmDate& date, const CmTime* time);
	/** Writes HHMMSS at position 17 of a 32-character reference; its other
	 * fields still holding the template's letters are filled: country (the
	 * locale's), organisation (from the originator), this machine's serial
	 * and a new random number. */
	void stampReferenceTime (const CmTime& time);
	/** Edits from the panel's values, chosen by the value's tag (0 to 5). */
	void updateFrom (CmObject* sender, int32 message) override;

	Dovrel::IAttributes* getAttributes () const { return attributes; }

private:
	Dovrel::IAttributes* attributes = nullptr;
	FUnknown* referenceValue = nullptr;
};

void setDefaultBroadcastDescription (const char16* text);
void setDefaultBroadcastOriginator (const char16* text);
void setDefaultBroadcastReference (const char16* text);
const String& getDefaultBroadcastDescription ();
const String& getDefaultBroadcastOriginator ();
const String& getDefaultBroadcastReference ();

/** The "Broadcast Wave File" type: a WAVE file carrying a "bext" chunk. */
FFileType& getBroadcastWaveFileType ();

/** A time of day in seconds, brought into one day, read as samples at the
 * transport's rate and answered in seconds at the file's rate. Unchanged
 * without a transport, with equal rates or a file rate of 0. */
double rescaleTimeOfDay (double fileRate, double seconds);
/** The inverse: seconds at the file's rate to seconds at the transport's. */
double rescaleTimeFromFileRate (double fileRate, double seconds);
/** "HH:MM:SS". */
void formatTimeOfDay (const CmTime& time, String& out);
/** "YYYY-MM-DD". */
void formatIsoDate (const CmDate& date, String& out);
