// Time values without a single time of their own: a length between two
// times, and a proxy that mirrors another time value in its own domain.
#pragma once

#include "transport/time/ttimevalue.h"

/** A length given by a start and an end; the text is end minus start in
 * the start's format (no display offset), and typed text moves the end.
 * In Bars+Beats the distance counts bars, beats, sixteenths and ticks of the
 * signature track, so one bar stays one bar whatever the signature. Never
 * clamped; a musical end never lies before 0. Main thread. */
class TDiffTimeValue : public TTimeValueBase
{
public:
	DECLARE_CMCLASS (TDiffTimeValue, TTimeValueBase)

	/** Both times 0 seconds. */
	TDiffTimeValue ();
	TDiffTimeValue (const TTime& start, const TTime& end);
	TDiffTimeValue (const TTimeDomain& domain, double start, double end);
	TDiffTimeValue (const TDiffTimeValue& other) = default;

	/** Both converted into the outputs' domains. */
	void getTimes (TTime& start, TTime& end) const;
	/** Converted into the held domains; announced unless both were equal. */
	void setTimes (const TTime& start, const TTime& end);
	/** Values in the held domains' units; announced unless both were equal. */
	void setValues (double start, double end);
	/** Both times into another domain; announced. */
	void setDomain (const TTimeDomain& domain);
	const TTime& getStart () const { return start; }
	const TTime& getEnd () const { return end; }

	/** The end one step back or on (1 ms in seconds, 480 ticks in
	 * Bars+Beats, else 1 unit), unclamped; the target hears, then the
	 * dependents. */
	void decrement () override { step (-1.); }
	void increment () override { step (1.); }

	const TTimeDomain& getDisplayDomain () const override { return start.getDomain (); }
	void toDisplayRecord (TTimeComponents& record) override;
	void fromDisplayRecord (const TTimeComponents& record, bool withTarget) override;

private:
	void step (double direction);

	TTime start;
	TTime end;
};

/** Mirrors a target time value: the target's time and range shown in the
 * proxy's own domain; an edit of the proxy is written back to the target
 * (clamped there; its owner hears through its target), while a change of
 * the target only refreshes the proxy. Holds a counted reference on the
 * target and is in its list of mirrors while it holds it: the target's
 * announcement refreshes the proxy at once, with no delivery through the
 * update handler (the proxy's own dependents hear as usual). Main thread. */
class TTimeProxyValue : public TTimeValue
{
public:
	DECLARE_CMCLASS (TTimeProxyValue, TTimeValue)

	/** A seconds value without negative times bound to the target (or none). */
	explicit TTimeProxyValue (TTimeValue* target = nullptr);
	/** Refers to the same target with its own reference. */
	TTimeProxyValue (const TTimeProxyValue& other);
	~TTimeProxyValue () override;

	/** Leaves the old target, binds the new one and pulls its state at once
	 * (none when the new one mirrors this proxy, itself or through others). */
	void setTarget (TTimeValue* newTarget);
	TTimeValue* getTimeTarget () const { return timeTarget; }

	/** Pushes an edit to the target when the times differ by at least 0.0001
	 * (0.5 in samples), then announces the proxy's change. */
	void notifyChanged (int32 message = UValueFlags::kValueChanged) override;

private:
	friend class TTimeValue;
	void pull ();

	TTimeValue* timeTarget = nullptr;
	TTimeProxyValue* nextMirror = nullptr; // in the target's list of mirrors
};
