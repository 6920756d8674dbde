// MRelativeTimeValue: a length that belongs to one event (its length, its
// offset, a fade), shown and typed at the event's own position. A linear
// length is the same wherever it is measured; one in bars and beats is
// not, since signatures and tempi change along the project, so the value
// keeps its event and the event's context and converts between its stored
// length and the display at the event's place. Main thread, like every
// value.
#pragma once

#include "core/iptr.h"
#include "transport/time/ttimedomain.h"
#include "transport/time/ttimevalue.h"

class MContext;
class MEvent;

class MRelativeTimeValue : public TTimeValueBase
{
public:
	DECLARE_CMCLASS (MRelativeTimeValue, TTimeValueBase)

	/** Where the length is measured. */
	enum RelativeTypes : int32
	{
		kForwardFromStart = 0,  ///< an event's length, a fade-in
		kBackwardFromEnd = 1,   ///< a fade-out
		kBackwardFromStart = 2, ///< an event's offset
		// The names the event controllers use.
		kLengthKind = kForwardFromStart,
		kOffsetKind = kBackwardFromStart,
	};

	/** No event, no context: the value is a plain length in seconds. */
	explicit MRelativeTimeValue (int32 relativeType = kForwardFromStart);
	/** Value 0 for the event (a reference) in the context; with
	 * holdContext the value keeps a reference on the context, else it
	 * borrows it. Steps by whole units. */
	MRelativeTimeValue (MEvent* event, MContext* context, int32 relativeType, bool holdContext);
	/** Event, context (held as the original holds it), display domain, value and type. */
	MRelativeTimeValue (const MRelativeTimeValue& other);
	MRelativeTimeValue& operator= (const MRelativeTimeValue&) = delete;
	~MRelativeTimeValue () override;

	int32 getRelativeType () const { return relativeType; }
	int32 getRelativeKind () const { return relativeType; }
	MEvent* getEvent () const { return event.get (); }
	MContext* getContext () const { return context; }

	/** The length in the event's own domain (ticks for a musical event);
	 * announced only when it differs. */
	void setLengthValue (double value);
	double getLengthValue () const { return value; }
	/** The length as global seconds at the event's place (without event:
	 * the seconds themselves); announced only when it differs. */
	void setRelative (double seconds);
	double getRelative () const;
	/** setRelative, then (with notifyTarget) the target hears of it. */
	void setSeconds (bool notifyTarget, double seconds);

	/** Truncated; announced only when it differs. */
	void setValue (int32 number) override { setLengthValue ((double)number); }
	int32 getValue () override;
	/** setValue, then the target hears of it. */
	void setValueAndNotify (int32 number) override;
	/** Unbounded; setting the limits does nothing. */
	int32 getMin () override { return INT32_MIN; }
	int32 getMax () override { return INT32_MAX; }
	void setMin (int32) override {}
	void setMax (int32) override {}

	/** The own display domain; announced when type or unit differ. */
	void setDomain (const TTimeDomain& domain);
	/** Shows the length in the transport's display format and follows its
	 * changes (or stops following); announced. */
	void setFollowTransportFormat (bool follow);
	bool isFollowingTransportFormat () const { return (timeOptions & kFollowTransport) != 0; }
	/** Replaces event and context (the context held when the value holds
	 * one); announced when either changes. */
	void setEvent (MEvent* event, MContext* context);
	/** Lets a held context go and forgets it. */
	void detach ();

	/** One display unit (one tick of the tick resolution in bars and beats)
	 * or the step the front window's time view snaps by; the target hears. */
	void decrement () override { stepBy (-1.); }
	void increment () override { stepBy (1.); }

	/** The owner passes on changes of the project: of the events (an event
	 * that left its list lets a borrowed context go) or of the tempo and
	 * signature tracks. Unless both the display and the event are linear,
	 * the text is announced anew. The value watches no root itself: a root
	 * announces no going, so a watch could outlive it. */
	void projectChanged (bool eventsChanged, bool tracksChanged);
	const TTimeDomain& getDisplayDomain () const override;
	void toDisplayRecord (TTimeComponents& record) override;
	void fromDisplayRecord (const TTimeComponents& record, bool withTarget) override;

private:
	/** The global time the length is measured from. */
	double reference () const;
	/** Seconds to the context's ticks and back (0 without a tempo track). */
	double ticksAt (double seconds) const;
	double secondsAt (double ticks) const;
	const TTimeDomain& eventDomain () const;
	/** The project's ticks with its tempo and signature tracks. */
	TTimeDomain musicalDisplay () const;
	/** A length in global seconds (as the display's linear types count)
	 * measured at the reference, in the event's domain. */
	double eventLengthOfSeconds (double seconds) const;
	/** The length of a musical span from the reference in ticks, in the event's domain. */
	double eventLengthOfTicks (double ticks) const;
	void stepBy (double direction);
	void store (double newValue);

	IPtr<MEvent> event;
	MContext* context = nullptr; ///< counted while holdsContext
	TTimeDomain displayDomain;
	double value = 0.;
	int32 relativeType = kForwardFromStart;
	bool holdsContext = false;
};
