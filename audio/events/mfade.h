// Fades of audio events (a gain curve over the first or last stretch of the
// event, kept aside while the fade is switched off), the older stored form of
// a crossfade between two events (read only), and the auto-fade settings.
#pragma once

#include "objects/cmobject.h"

class FArchive;
class MEvent;
class MInterpolator;
class MetaClass;

/** The version stored for a base class while its subclass's body is read.
 * The compact archive keeps only the concrete class's version and is read by
 * the program that wrote it: there the base is at its current version. */
int32 storedVersionOf (FArchive& archive, const MetaClass& metaClass);

/** A fade: active (a curve; its length is the curve's largest x, in model
 * seconds, its values gain factors 0..1), switched off (no curve, the curve
 * kept aside) or empty. The splice is a fraction of the length that the
 * editors set and read.
 *
 * Binary body (class version 3): the curve object (null when none), float64
 * splice. Older bodies: 0 an "AudioFile" object, 1 an int64 and a stored
 * path when it is positive, 2 nothing after the curve. Attributes: "Curve".
 * The kept-aside curve is in neither form. Main thread. */
class MFade : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (MFade, CmObject)

	/** Takes the curve (may be null); splice 0.5. */
	explicit MFade (MInterpolator* curve = nullptr);
	/** Clones of both curves, the same splice. */
	MFade (const MFade& other);
	MFade& operator= (const MFade&) = delete;
	~MFade () override;

	MFade* clone () const override = 0;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** The default curve of the class, scaled to the length. */
	virtual void applyDefaultCurve (double length) = 0;
	/** Where the fade begins in the event's clip time. */
	virtual double getFadeStart (const MEvent& event) const = 0;

	/** The curve's largest x; 0 without a curve. */
	double getLength () const;
	/** A positive length rescales the curve (or brings back the kept one, or
	 * applies the default); 0 or less keeps the curve aside. The current
	 * length exactly changes nothing. */
	void setLength (double length);
	/** Takes the new curve, fitted into the old curve's ranges so the fade
	 * keeps its length; the kept-aside curve is not touched. */
	void setCurve (MInterpolator* newCurve);
	MInterpolator* getCurve () const { return curve; }
	MInterpolator* getSavedCurve () const { return savedCurve; }
	double getSplice () const { return splice; }
	void setSplice (double value) { splice = value; }

	/** (0, 0)..(length, 1), ranges from the points. */
	static MInterpolator* createLinearFadeInCurve (double length);
	/** (0, 1)..(length, 0), ranges from the points. */
	static MInterpolator* createLinearFadeOutCurve (double length);

protected:
	/** Makes the curve a clone of the group's "Default Curve" (or the linear
	 * curve of length 1), scaled to the length. */
	void applyCurveOf (MInterpolator* defaultCurve, double length);

	MInterpolator* curve = nullptr;
	MInterpolator* savedCurve = nullptr;
	double splice = 0.5;
};

class MFadeIn : public MFade
{
public:
	DECLARE_CMCLASS (MFadeIn, MFade)

	using MFade::MFade;
	void applyDefaultCurve (double length) override;
	/** The event's offset. */
	double getFadeStart (const MEvent& event) const override;

	/** "Default Length" of "Fade In Settings"; 0 when absent. */
	static double getDefaultLength ();
	/** The fade editor's As Default stores it (editors/fades/pfadeeditor.h). */
	static void setDefaultLength (double length);
	/** A clone of the stored "Default Curve" (the caller's), else the linear
	 * curve of length 1. */
	static MInterpolator* getDefaultCurve ();
	/** Stores a clone; null stores nothing.
	 * The fade editor's As Default stores it (editors/fades/pfadeeditor.h). */
	static void setDefaultCurve (const MInterpolator* curve);
};

class MFadeOut : public MFade
{
public:
	DECLARE_CMCLASS (MFadeOut, MFade)

	using MFade::MFade;
	void applyDefaultCurve (double length) override;
	/** The event's offset plus its length minus the fade's length. */
	double getFadeStart (const MEvent& event) const override;

	static double getDefaultLength ();
	/** The fade editor's As Default stores it (editors/fades/pfadeeditor.h). */
	static void setDefaultLength (double length);
	static MInterpolator* getDefaultCurve ();
	/** The fade editor's As Default stores it (editors/fades/pfadeeditor.h). */
	static void setDefaultCurve (const MInterpolator* curve);
};

/** The older stored crossfade: the earlier event's fade-out curve, the later
 * (linked) event's fade-in curve and the link. Only read (binary: left,
 * right, linked event, then by class version 0 a uint32 and an "AudioFile"
 * object, 1 a uint32, an int64 and a stored path when positive, 2 nothing;
 * attributes "Left Curve", "Right Curve", "Linked to"); never written. The
 * audio event that loads one turns it into fades and partner links. */
class MCrossFade : public CmObject
{
public:
	DECLARE_CMCLASS (MCrossFade, CmObject)

	MCrossFade () = default;
	/** The same curves and event, each with a reference of its own. */
	MCrossFade (const MCrossFade& other);
	MCrossFade& operator= (const MCrossFade&) = delete;
	~MCrossFade () override;

	bool load (FArchive& archive) override;
	bool loadAttributes (FAttributes& attributes) override;

	MInterpolator* leftCurve = nullptr;
	MInterpolator* rightCurve = nullptr;
	/** The linked audio event (held). */
	CmObject* linkedEvent = nullptr;
};

/** One set of auto-fade parameters: flags (0x1 fade-in, 0x2 fade-out, 0x4
 * crossfade), a length in seconds and four curves. Stored (version 0): int16
 * flags, float64 length, the fade-in, fade-out, crossfade-in and
 * crossfade-out curves; attributes "Flags", "Fade Length", "FadeIn Curve",
 * "FadeOut Curve", "Crossfade In Curve", "Crossfade Out Curve". The global
 * set is "Set" of the settings group "Auto Fade Settings". Main thread. */
class MAutoFadeSetting : public CmObject
{
public:
	DECLARE_CMCLASS (MAutoFadeSetting, CmObject)

	enum Flags : int16
	{
		kAutoFadeIn = 0x1,
		kAutoFadeOut = 0x2,
		kAutoCrossfade = 0x4,
	};

	MAutoFadeSetting () = default;
	/** Flags and length, clones of the present curves. */
	MAutoFadeSetting (const MAutoFadeSetting& other);
	MAutoFadeSetting& operator= (const MAutoFadeSetting&) = delete;
	~MAutoFadeSetting () override;

	/** Same flags, exactly the same length, each curve absent in both or
	 * equal as curves. */
	bool isEqual (const CmObject* other) const override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** Each takes the curve; the previous one is released. */
	void setFadeInCurve (MInterpolator* curve);
	void setFadeOutCurve (MInterpolator* curve);
	void setCrossfadeInCurve (MInterpolator* curve);
	void setCrossfadeOutCurve (MInterpolator* curve);
	MInterpolator* getFadeInCurve () const { return curves[0]; }
	MInterpolator* getFadeOutCurve () const { return curves[1]; }
	MInterpolator* getCrossfadeInCurve () const { return curves[2]; }
	MInterpolator* getCrossfadeOutCurve () const { return curves[3]; }

	/** The stored global set: a copy for the caller (clone) or the stored
	 * object itself; null when none is stored. */
	static MAutoFadeSetting* getDefault (bool clone);
	/** Stores a copy when all four curves are present. */
	static bool storeAsDefault (const MAutoFadeSetting& setting);
	/** The start-up hook "MAutoFadeSetting" (priority 50): an empty group
	 * gets the set of length 0.01 with four linear curves; a stored set
	 * stays. Always true. */
	static bool installDefaults ();

	int16 flags = 0;
	double fadeLength = 0.01;

private:
	void setCurveAt (int32 index, MInterpolator* curve);

	/** Fade-in, fade-out, crossfade-in, crossfade-out; owned. */
	MInterpolator* curves[4] = {};
};
