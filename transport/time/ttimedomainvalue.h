// Domain and format values: the choice of how times are shown, bound to a
// control as an index into the offered list of display domains.
#pragma once

#include "timing/time/ttimedomain.h"
#include "values/uvalue.h"

class ITempoTrack;
class ISignatureTrack;

/** A frame rate as a format describes it. */
struct TFrameRateInfo
{
	int64 framesPerSecond = 0; ///< rounded to the nearest whole number
	double rate = 0;           ///< exact frames per second
	int32 flags = 0;           ///< kDropFrame, kFractional
	enum : int32
	{
		kFractional = 1,
		kDropFrame = 2,
	};
};

/** What a chosen format is. Operations keep this order. Main thread. */
class ITimeFormat : public FUnknown
{
public:
	enum Kind : int32
	{
		kOther = 0, ///< musical
		kSeconds = 1,
		kTimecode = 2,
		kFeetAndFrames = 3,
		kSamples = 4,
	};
	virtual int32 getFormatKind () = 0;
	/** The tracks of a musical domain (borrowed), else null. */
	virtual ITempoTrack* getTempoTrack () = 0;
	virtual ISignatureTrack* getSignatureTrack () = 0;
	/** 0 and the rate filled for frame types, else 1 (out untouched). */
	virtual int32 getFrameRate (TFrameRateInfo& out) = 0;
	/** 0 and out 1 for 35 mm, 0 for 16 mm film; else 1. */
	virtual int32 getFilmGauge (int32& out) = 0;

	static constexpr FUID iid{0x6A0C31D2, 0x8E4F4B17, 0xA3D95C20, 0x7B1E64F9};

protected:
	~ITimeFormat () = default;
};

/** The translated name of a domain type ("Bars+Beats", "Seconds", "25 fps",
 * "29.97 dfps", "Samples", the user rate as "60 fps (User)"...); the empty
 * text for types without one. The text stays valid. Main thread. */
const char16* getTimeDomainName (int32 type);

/** An index into the offered display domains, holding the chosen domain.
 * Out-of-range indices clamp; a type that is not offered shows index 0;
 * texts that name no entry change nothing. Main thread. */
class TTimeDomainValue : public UValue, public ITimeFormat
{
public:
	DECLARE_CMCLASS (TTimeDomainValue, UValue)

	explicit TTimeDomainValue (const TTimeDomain& domain = secondsDomain);
	TTimeDomainValue (int32 type, double rate);
	TTimeDomainValue (ITempoTrack* tempo, ISignatureTrack* signature);
	TTimeDomainValue (const TTimeDomainValue& other) : UValue (other), ITimeFormat (), domain (other.domain) {}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void setValue (int32 index) override;
	int32 getValue () override;
	int32 getMin () override { return 0; }
	void setMin (int32) override {}
	int32 getMax () override;
	void setMax (int32) override {}
	void setValueAndNotify (int32 index) override;
	void toString (String& text) override;
	void fromString (const char16* text) override;

	virtual const TTimeDomain& getDomain () { return domain; }
	int32 getFormatKind () override;
	ITempoTrack* getTempoTrack () override;
	ISignatureTrack* getSignatureTrack () override;
	int32 getFrameRate (TFrameRateInfo& out) override;
	int32 getFilmGauge (int32& out) override;

	/** Copies a domain of another type or period; announced. */
	void setDomain (const TTimeDomain& newDomain);
	/** setDomain, then the target hears of it in every case. */
	void setDomainAndNotify (const TTimeDomain& newDomain);
	/** Samples at the transport's rate, Bars+Beats over the transport's
	 * tracks, any other type as it is; announced when it changed. */
	void setDomainType (int32 type);

	/** The offered list: seconds, the six classic frame rates and samples,
	 * with the four HDTV rates after them when those are enabled. */
	static void setHdtvFrameRates (bool enabled);
	/** Offers the HDTV rates when the application's feature
	 * "HDTV_FRAMERATES" is set to a value other than 0; the start-up hook
	 * "TTimeDomainValue" calls it. Main thread. */
	static void chooseOfferedDomains ();
	static int32 offeredCount ();
	/** The position of a type in the list (0 when absent). */
	static int32 indexOfType (int32 type);
	/** The type at a position clamped to the list. */
	static int32 typeAtIndex (int32 index);
	static int32 formatKindOf (int32 type);

protected:
	TTimeDomain domain;
};

/** Seconds, time code at the project's frame rate or samples (indices 0 to
 * 2). Every read of the domain brings it in step with the project's frame
 * rate, the film rates and the sample rate, silently. */
class TTimeFormatValue : public TTimeDomainValue
{
public:
	DECLARE_CMCLASS (TTimeFormatValue, TTimeDomainValue)
	using TTimeDomainValue::TTimeDomainValue;
	TTimeFormatValue (const TTimeFormatValue& other) = default;

	void setValue (int32 index) override;
	int32 getValue () override;
	int32 getMax () override { return 2; }
	void toString (String& text) override;
	void fromString (const char16* text) override;
	const TTimeDomain& getDomain () override;
};
