// Warp contexts map positions of audio (in a time domain of their own,
// usually samples at the audio's rate) to another time frame and back through
// a chain of warp scales: a constant stretch factor, and the display scale
// that lays audio frames onto a view's time axis at its zoom.
#pragma once

#include "model/context/iwarpcontext.h"
#include "objects/cmarray.h"
#include "objects/cmobject.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimedomain.h"

class PWarpContext;

/** The time the context's positions are relative to. */
class IWarpContextAnchor : public FUnknown
{
public:
	virtual void setAnchor (const TTime& anchor) = 0;
	virtual void getAnchor (TTime& anchor) = 0;

	static constexpr FUID iid{0x51D6519D, 0x6C8648D1, 0x8C283EAC, 0x5D7F952D};

protected:
	~IWarpContextAnchor () = default;
};

/** One step of a context's chain. Not persistent; main thread. */
class PWarpScale : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PWarpScale, CmObject)

	PWarpScale* clone () const override = 0;
	/** The context's domain or anchor changed (or the scale was added). */
	virtual void attach (PWarpContext& context) {}
	virtual double warp (PWarpContext& context, double position) = 0;
	virtual double unwarp (PWarpContext& context, double position) = 0;
};

/** Stretches time by a constant factor (0: none). */
class PWarpFactor : public PWarpScale
{
public:
	DECLARE_CMCLASS (PWarpFactor, PWarpScale)

	explicit PWarpFactor (double factor = 0) : factor (factor) {}
	/** Through seconds: times the factor. */
	double warp (PWarpContext& context, double position) override;
	double unwarp (PWarpContext& context, double position) override;

	double factor;
};

/** A position relative to the anchor in the context's domain becomes one
 * relative to the anchor in the display's domain, in units of the factor
 * (display units per pixel, say), and back. A factor of 0 is the identity. */
class PDisplayWarpScale : public PWarpScale
{
public:
	DECLARE_CMCLASS (PDisplayWarpScale, PWarpScale)

	PDisplayWarpScale (const TTimeDomain& displayDomain = TTimeDomain (), double factor = 0)
	: displayDomain (displayDomain), factor (factor)
	{
	}
	/** The anchor in the context's and in the display's domain. */
	void attach (PWarpContext& context) override;
	double warp (PWarpContext& context, double position) override;
	double unwarp (PWarpContext& context, double position) override;

	TTimeDomain displayDomain;
	double factor;
	double anchorInContext = 0;
	double anchorInDisplay = 0;
};

/** A chain of scales (shared references) in a domain (seconds until set)
 * with an anchor. Main thread. */
class PWarpContext : public CmObject, public IWarpContext, public IWarpContextAnchor
{
public:
	DECLARE_CMCLASS (PWarpContext, CmObject)

	/** With a first scale (added and attached) or none. */
	explicit PWarpContext (PWarpScale* scale = nullptr);
	/** The same scales (shared), domain and anchor. */
	PWarpContext (const PWarpContext& other);
	PWarpContext& operator= (const PWarpContext&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Through every scale from the first to the last. */
	double warp (double position) override;
	/** Through every scale from the last to the first. */
	double unwarp (double position) override;
	/** Another unit re-attaches every scale. */
	void setDomain (const TTimeDomain& domain) override;
	void getDomain (TTimeDomain& out) override { out = domain; }
	/** Another time (converted into the anchor's domain) re-attaches every scale. */
	void setAnchor (const TTime& time) override;
	void getAnchor (TTime& out) override { out = anchor; }

	const TTimeDomain& getTimeDomain () const { return domain; }
	const TTime& getAnchorTime () const { return anchor; }

	/** Appends (a reference is added) and attaches; null is ignored. */
	void addScale (PWarpScale* scale);
	void removeScale (PWarpScale* scale);
	/** Attaches every scale again; the number of scales. */
	int32 reattachAll ();

private:
	CmArray scales {10, 10};
	TTimeDomain domain;
	TTime anchor;
};

/** 2, 4, 8 ... 128 give 1 to 7; anything else 0. */
int32 gridIndexFromNoteValue (int32 noteValue);
/** 0 to 7 give 1, 2, 4 ... 128; anything else 0. */
int32 noteValueFromGridIndex (int32 index);
