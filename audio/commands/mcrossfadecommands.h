// Undoable edits of crossfades: building a whole crossfade (link and the
// fades it lacks), taking a link away, passing a link to another event,
// switching the symmetric flag, and replacing both curves at once. The
// partner link itself is MCrossFadeLinkCommand (maudioeventcommands.h).
// Main thread, under the container node's write accessor.
#pragma once

#include "audio/commands/maudioeventcommands.h"

class MContext;

/** Takes the link from an event to its next partner (taken when made). With
 * reset fades, equal-power curves leave both fades and both lengths become
 * 0; undo brings back the link, the lengths and the same curves. */
class MCrossFadeRemoveCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MCrossFadeRemoveCommand, MAudioEventCommand)
public:
	MCrossFadeRemoveCommand () = default;
	MCrossFadeRemoveCommand (MAudioEvent* event, MDataNode* node, bool resetFades);
	MCrossFadeRemoveCommand (const MCrossFadeRemoveCommand& other);
	~MCrossFadeRemoveCommand () override;

	/** Void without a partner; false without an accessor. */
	bool doIt () override;
	/** False without an accessor (the link is not back). */
	bool undoIt () override;
	bool redoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

protected:
	bool isInPlace () override { return !partner; }
	void exchange () override {}
	bool merges () const override { return false; }

	IPtr<MAudioEvent> partner;
	double savedFadeIn = 0;
	double savedFadeOut = 0;
	MInterpolator* heldFadeOut = nullptr;
	MInterpolator* heldFadeIn = nullptr;
	bool resetFades = false;
};

/** Moves an event's link to its next partner over to another event (which
 * takes the fade-out length on the first do); undo moves it back. Sends no
 * child-changed notification. */
class MCrossFadePassCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MCrossFadePassCommand, MAudioEventCommand)
public:
	MCrossFadePassCommand () = default;
	MCrossFadePassCommand (MAudioEvent* event, MAudioEvent* other, MDataNode* node);
	MCrossFadePassCommand (const MCrossFadePassCommand& other) = default;

	bool doIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

protected:
	bool isInPlace () override { return false; }
	void exchange () override {}
	bool merges () const override { return false; }

	IPtr<MAudioEvent> other;
};

/** The event's symmetric-crossfade flag; void when it is in place. */
class MCrossfadeSymmetricCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MCrossfadeSymmetricCommand, MAudioEventCommand)
public:
	MCrossfadeSymmetricCommand () = default;
	MCrossfadeSymmetricCommand (MAudioEvent* event, MDataNode* node, bool symmetric);
	MCrossfadeSymmetricCommand (const MCrossfadeSymmetricCommand& other) = default;

protected:
	bool isInPlace () override;
	void exchange () override;
	void notifyOthers () override;
	bool merges () const override { return false; }

	bool symmetric = false;
};

/** A whole crossfade from a left into a right event: links away from either
 * taken first, the fades each lacks (default crossfade curves, lengths over
 * the overlap), the symmetric flag; then the link. The link is made only
 * when every child succeeded. */
class MCrossfadeCommand : public MMacroCommand
{
	DECLARE_CMCLASS (MCrossfadeCommand, MMacroCommand)
public:
	MCrossfadeCommand () = default;
	MCrossfadeCommand (MAudioEvent* left, MAudioEvent* right, MContext* context, bool symmetric);
	MCrossfadeCommand (const MCrossfadeCommand& other) = default;

	bool doIt () override;
	bool undoIt () override;
	bool redoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	bool link (bool on);

	IPtr<MAudioEvent> left;
	IPtr<MAudioEvent> right;
	IPtr<MDataNode> node;
	bool linkedBefore = false; ///< partners before it was done: undo keeps the link
};

/** Both curves of a crossfade: the event's fade-out and its next partner's
 * fade-in (the callers' references pass to the children). */
class MCrossfadeCurveCommand : public MMacroCommand
{
	DECLARE_CMCLASS (MCrossfadeCurveCommand, MMacroCommand)
public:
	MCrossfadeCurveCommand () = default;
	MCrossfadeCurveCommand (MAudioEvent* event, MDataNode* node, MInterpolator* fadeOutCurve, MInterpolator* fadeInCurve);
	MCrossfadeCurveCommand (const MCrossfadeCurveCommand& other) = default;
};

/** Copies of the "Curve" objects of "FadeOut" / "FadeIn" in the "Crossfade
 * Preset" of "Crossfade Settings"; a linear fade of length 1 without them.
 * The caller owns the curve. */
MInterpolator* getDefaultCrossfadeOutCurve ();
MInterpolator* getDefaultCrossfadeInCurve ();
