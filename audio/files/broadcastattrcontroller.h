// The broadcast attributes of a new recording or export as the options panel
// edits them, and the time-of-day conversions between the transport's and a
// file's sample rate: the audio model's side of the broadcast-wave chunk
// (the chunk itself: audioformats/files/broadcastchunk.h).
#pragma once

#include "objects/cmobject.h"

class CmDate;
class CmTime;
namespace Dovrel {
class IAttributes;
}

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


/** A time of day in seconds, brought into one day, read as samples at the
 * transport's rate and answered in seconds at the file's rate. Unchanged
 * without a transport, with equal rates or a file rate of 0. */
double rescaleTimeOfDay (double fileRate, double seconds);
/** The inverse: seconds at the file's rate to seconds at the transport's. */
double rescaleTimeFromFileRate (double fileRate, double seconds);
