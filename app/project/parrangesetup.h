// PArrangeSetup: a project's setup, owned by its document: start and length,
// frame rate and time display format, display and bar offsets, sample rate
// and the two pull factors, record sample size and file type, pan law and
// fader range. Binary form (class version 4): start and length (time
// bodies), frame type, time type, sample rate (float32), sample size,
// display offset (time body), pan law, record file type, bar offset, a zero,
// pull factor and film pull factor (float64), fader range. The attribute
// form is the document's sub-set "Setup". The last values a setup dialog
// applied are the settings group "Arrangement Setup", the defaults of new
// projects. Main thread.
#pragma once

#include "objects/cmobject.h"
#include "transport/time/ttime.h"

class PArrangeSetup : public CmObject
{
public:
	DECLARE_CMCLASS (PArrangeSetup, CmObject)

	/** Pan-law codes. */
	enum PanLaw : int32
	{
		kPanMinus6 = 1,
		kPanMinus3 = 2,
		kPanEqualPowerOld = 3,
		kPanZero = 4,
		kPanMinus45 = 5,
		kPanEqualPower = 6,
	};
	static constexpr const char8* kSettingsGroup = "Arrangement Setup";
	/** The film pull factor of pulled-down film speed, 1000/1001. */
	static constexpr double kFilmPullDown = 1000.0 / 1001.0;

	/** The built-in defaults. */
	PArrangeSetup ();
	/** The built-in defaults, then with withDefaults the stored defaults
	 * of the settings group (the sample rate and pull factor from the
	 * audio device when one is installed). */
	explicit PArrangeSetup (bool withDefaults);
	PArrangeSetup (const PArrangeSetup& other) = default;

	bool store (FArchive& archive) override;
	/** Sample rates outside 10000 to 1024000 read as 44100, sample sizes
	 * other than 16, 24 and 32 as 24. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** 2.0 for fader range 0 (+6 dB), 4.0 for 1 (+12 dB). */
	double getMaxVolumeGain () const { return faderRange == 1 ? 4.0 : 2.0; }
	/** Writes the values a setup dialog applied into the settings group. */
	void storeAsDefaults () const;
	/** Reads the settings group over the current values (missing entries stay). */
	void takeStoredDefaults ();

	TTime start{TTimeDomain::kSeconds, 1.0, 0.0};
	TTime length{TTimeDomain::kSeconds, 1.0, 7200.0};
	int32 frameType = TTimeDomain::kFrames30;
	int32 timeType = TTimeDomain::kFrames30;
	TTime displayOffset{TTimeDomain::kSeconds, 1.0, 0.0};
	int32 barOffset = 0;
	float sampleRate = 44100.f;
	double pullFactor = 1.0;
	double filmPullFactor = 1.0;
	int32 sampleSize = 24;
	int32 panLaw = kPanEqualPower;
	int32 recordFileType = 1;
	int32 faderRange = 0;
};
