// Undoable changes of one audio event's values: fade lengths, volume,
// description, clip and crossfade link. Each holds the event, the node that
// holds it and one value; do writes the value into the event under the
// node's write accessor and keeps the one that was there, so undo and redo
// are the same exchange. A do that finds the value in place is void.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "model/commands/mcommand.h"

class MAudioEvent;
class MDataNode;
class MFade;
class MFadeIn;
class MFadeOut;
class GTreeEntry;
class MInterpolator;
class PAudioClip;
class PMediaDescriptor;

/** The event and its node, counted. Main thread. */
class MAudioEventCommand : public MCommand
{
	DECLARE_ABSTRACT_CMCLASS (MAudioEventCommand, MCommand)
public:
	MAudioEventCommand () = default;
	MAudioEventCommand (MAudioEvent* event, MDataNode* node);
	MAudioEventCommand (const MAudioEventCommand& other) = default;

	/** Void when the value is in place already; false without an accessor. */
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool redoIt () override { return doIt (); }
	/** A command of the same class on the same event and node (where the
	 * class merges at all). */
	bool mergeWithCommand (MCommand* newer) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MAudioEvent* getEvent () const { return event.get (); }

protected:
	virtual bool isInPlace () = 0;
	/** Writes the held value into the event and keeps the event's. */
	virtual void exchange () = 0;
	virtual bool merges () const { return true; }
	/** The flag of the child-changed notification. */
	virtual bool notifies () const { return true; }
	/** Further events told of the change (crossfade partners). */
	virtual void notifyOthers () {}

	IPtr<MAudioEvent> event;
	IPtr<MDataNode> node;
};

/** A double value of the event (in the event's domain for lengths). */
class MAudioEventDoubleCommand : public MAudioEventCommand
{
	DECLARE_ABSTRACT_CMCLASS (MAudioEventDoubleCommand, MAudioEventCommand)
public:
	MAudioEventDoubleCommand () = default;
	MAudioEventDoubleCommand (MAudioEvent* event, MDataNode* node, double value)
	: MAudioEventCommand (event, node), value (value)
	{
	}
	double getValue () const { return value; }

protected:
	virtual double read () const = 0;
	virtual void write (double newValue) = 0;
	bool isInPlace () override { return read () == value; }
	void exchange () override;

	double value = 0;
};

#define DECLARE_EVENT_VALUE_COMMAND(ClassName)                                                                        \
	class ClassName : public MAudioEventDoubleCommand                                                              \
	{                                                                                                              \
		DECLARE_CMCLASS (ClassName, MAudioEventDoubleCommand)                                                      \
	public:                                                                                                        \
		ClassName () = default;                                                                                    \
		ClassName (MAudioEvent* event, MDataNode* node, double value) : MAudioEventDoubleCommand (event, node, value) \
		{                                                                                                          \
		}                                                                                                          \
		ClassName (const ClassName& other) = default;                                                              \
                                                                                                                   \
	protected:                                                                                                     \
		double read () const override;                                                                             \
		void write (double newValue) override;                                                                     \
	};

/** The volume (linear gain). */
DECLARE_EVENT_VALUE_COMMAND (MAudioVolumeCommand)
/** The lane (a whole number). */
DECLARE_EVENT_VALUE_COMMAND (MAudioLaneCommand)

/** Fade lengths (a missing fade is made, and goes again on undo); a fade-in
 * tells the previous crossfade partner too, a fade-out the next. */
class MFadeLengthCommand : public MAudioEventDoubleCommand
{
	DECLARE_ABSTRACT_CMCLASS (MFadeLengthCommand, MAudioEventDoubleCommand)
public:
	using MAudioEventDoubleCommand::MAudioEventDoubleCommand;
	MFadeLengthCommand () = default;
	MFadeLengthCommand (const MFadeLengthCommand& other);
	~MFadeLengthCommand () override;

protected:
	/** The event's fade of the command's kind, or null. */
	virtual MFade* fade () const = 0;
	/** Takes the event's fade of the command's kind away. */
	virtual void dropFade () = 0;
	/** Undoing a change that made the fade takes the fade away again, and
	 * the fade gets back the very curve it had (a curve scaled to a length
	 * and back is not the same to the last bit), so the event is as it was
	 * stored. */
	void exchange () override;

	bool heldAbsent = false;            ///< the held state is "no fade"
	MInterpolator* heldCurve = nullptr; ///< counted: the curve that goes with the held length (after the first do)
};

class MFadeInLengthCommand : public MFadeLengthCommand
{
	DECLARE_CMCLASS (MFadeInLengthCommand, MFadeLengthCommand)
public:
	using MFadeLengthCommand::MFadeLengthCommand;
	MFadeInLengthCommand () = default;
	MFadeInLengthCommand (const MFadeInLengthCommand& other) = default;

protected:
	double read () const override;
	void write (double newValue) override;
	void notifyOthers () override;
	MFade* fade () const override;
	void dropFade () override;
};

class MFadeOutLengthCommand : public MFadeLengthCommand
{
	DECLARE_CMCLASS (MFadeOutLengthCommand, MFadeLengthCommand)
public:
	using MFadeLengthCommand::MFadeLengthCommand;
	MFadeOutLengthCommand () = default;
	MFadeOutLengthCommand (const MFadeOutLengthCommand& other) = default;

protected:
	double read () const override;
	void write (double newValue) override;
	void notifyOthers () override;
	MFade* fade () const override;
	void dropFade () override;
};

/** Fade splices (0.5 without the fade; nothing changes without it);
 * notified with the flag clear. */
class MFadeInSpliceCommand : public MAudioEventDoubleCommand
{
	DECLARE_CMCLASS (MFadeInSpliceCommand, MAudioEventDoubleCommand)
public:
	using MAudioEventDoubleCommand::MAudioEventDoubleCommand;
	MFadeInSpliceCommand () = default;
	MFadeInSpliceCommand (const MFadeInSpliceCommand& other) = default;

protected:
	double read () const override;
	void write (double newValue) override;
	bool notifies () const override { return false; }
};

class MFadeOutSpliceCommand : public MAudioEventDoubleCommand
{
	DECLARE_CMCLASS (MFadeOutSpliceCommand, MAudioEventDoubleCommand)
public:
	using MAudioEventDoubleCommand::MAudioEventDoubleCommand;
	MFadeOutSpliceCommand () = default;
	MFadeOutSpliceCommand (const MFadeOutSpliceCommand& other) = default;

protected:
	double read () const override;
	void write (double newValue) override;
	bool notifies () const override { return false; }
};

/** A fade's curve (null: none). The command holds the one curve outside the
 * event; a curve for an event without the fade makes the fade. Void when
 * neither the event nor the command holds a curve. */
class MFadeCurveCommand : public MAudioEventCommand
{
	DECLARE_ABSTRACT_CMCLASS (MFadeCurveCommand, MAudioEventCommand)
public:
	MFadeCurveCommand () = default;
	/** Takes over the caller's reference to the curve. */
	MFadeCurveCommand (MAudioEvent* event, MDataNode* node, MInterpolator* curve);
	MFadeCurveCommand (const MFadeCurveCommand& other);
	~MFadeCurveCommand () override;

	bool doIt () override;
	MInterpolator* getCurve () const { return curve; }

protected:
	bool isInPlace () override;
	/** A change that made the fade takes it away again when undone. */
	void exchange () override;
	virtual bool fadeOut () const = 0;

	bool heldAbsent = false; ///< the held state is "no fade"

	MInterpolator* curve = nullptr;
};

class MFadeInCurveCommand : public MFadeCurveCommand
{
	DECLARE_CMCLASS (MFadeInCurveCommand, MFadeCurveCommand)
public:
	using MFadeCurveCommand::MFadeCurveCommand;
	MFadeInCurveCommand () = default;
	MFadeInCurveCommand (const MFadeInCurveCommand& other) = default;

protected:
	bool fadeOut () const override { return false; }
};

class MFadeOutCurveCommand : public MFadeCurveCommand
{
	DECLARE_CMCLASS (MFadeOutCurveCommand, MFadeCurveCommand)
public:
	using MFadeCurveCommand::MFadeCurveCommand;
	MFadeOutCurveCommand () = default;
	MFadeOutCurveCommand (const MFadeOutCurveCommand& other) = default;

protected:
	bool fadeOut () const override { return true; }
};

/** Takes a fade away; undo gives the event back the same fade object (its
 * curve, kept-aside curve and splice). Never merges. */
class MFadeRemoveCommand : public MAudioEventCommand
{
	DECLARE_ABSTRACT_CMCLASS (MFadeRemoveCommand, MAudioEventCommand)
public:
	MFadeRemoveCommand () = default;
	/** The node is the event's parent node. */
	explicit MFadeRemoveCommand (MAudioEvent* event);
	MFadeRemoveCommand (const MFadeRemoveCommand& other);
	~MFadeRemoveCommand () override;

	/** Without a held fade: success, nothing changed. */
	bool undoIt () override;
	CmObject* getHeldFade () const { return held; }

protected:
	bool isInPlace () override;
	void exchange () override;
	bool merges () const override { return false; }
	virtual bool fadeOut () const = 0;

	CmObject* held = nullptr;
};

class MFadeInRemoveCommand : public MFadeRemoveCommand
{
	DECLARE_CMCLASS (MFadeInRemoveCommand, MFadeRemoveCommand)
public:
	using MFadeRemoveCommand::MFadeRemoveCommand;
	MFadeInRemoveCommand () = default;
	MFadeInRemoveCommand (const MFadeInRemoveCommand& other) = default;

protected:
	bool fadeOut () const override { return false; }
};

class MFadeOutRemoveCommand : public MFadeRemoveCommand
{
	DECLARE_CMCLASS (MFadeOutRemoveCommand, MFadeRemoveCommand)
public:
	using MFadeRemoveCommand::MFadeRemoveCommand;
	MFadeOutRemoveCommand () = default;
	MFadeOutRemoveCommand (const MFadeOutRemoveCommand& other) = default;

protected:
	bool fadeOut () const override { return true; }
};

/** The raw snap point (clip time, unclamped); notified with the flag clear. */
class MSnapPointCommand : public MAudioEventDoubleCommand
{
	DECLARE_CMCLASS (MSnapPointCommand, MAudioEventDoubleCommand)
public:
	using MAudioEventDoubleCommand::MAudioEventDoubleCommand;
	MSnapPointCommand () = default;
	MSnapPointCommand (const MSnapPointCommand& other) = default;

protected:
	double read () const override;
	void write (double newValue) override;
	bool notifies () const override { return false; }
};

/** Pitch and stretch factors (a pitch of exactly 1 removes the attribute);
 * the node hears of the change too. */
class PAudioPitchCommand : public MAudioEventDoubleCommand
{
	DECLARE_CMCLASS (PAudioPitchCommand, MAudioEventDoubleCommand)
public:
	using MAudioEventDoubleCommand::MAudioEventDoubleCommand;
	PAudioPitchCommand () = default;
	PAudioPitchCommand (const PAudioPitchCommand& other) = default;

protected:
	double read () const override;
	void write (double newValue) override;
	void notifyOthers () override;
};

class PAudioStretchCommand : public MAudioEventDoubleCommand
{
	DECLARE_CMCLASS (PAudioStretchCommand, MAudioEventDoubleCommand)
public:
	using MAudioEventDoubleCommand::MAudioEventDoubleCommand;
	PAudioStretchCommand () = default;
	PAudioStretchCommand (const PAudioStretchCommand& other) = default;

protected:
	double read () const override;
	void write (double newValue) override;
	void notifyOthers () override;
};

/** Moves an event to another start in its parent's list, keeping its anchor
 * position and its priority (change mark 0x10 on the node). */
class PAudioQuantizeCommand : public MAudioEventDoubleCommand
{
	DECLARE_CMCLASS (PAudioQuantizeCommand, MAudioEventDoubleCommand)
public:
	using MAudioEventDoubleCommand::MAudioEventDoubleCommand;
	PAudioQuantizeCommand () = default;
	PAudioQuantizeCommand (const PAudioQuantizeCommand& other) = default;

	bool doIt () override;
	/** The quantize command, behind a snap point command in a macro when the
	 * event's snap point must first be pinned to its offset (or, reset, to 0). */
	static MCommand* newWithSnapPoint (MAudioEvent* event, MDataNode* node, bool reset, double start);

protected:
	double read () const override;
	void write (double newValue) override;
};

/** The volume curve (null: none); the command holds the one curve outside
 * the event. Void when neither holds one; fails without a node. */
class MVolumeCurveCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MVolumeCurveCommand, MAudioEventCommand)
public:
	MVolumeCurveCommand () = default;
	/** Takes over the caller's reference to the curve. */
	MVolumeCurveCommand (MAudioEvent* event, MDataNode* node, MInterpolator* curve);
	MVolumeCurveCommand (const MVolumeCurveCommand& other);
	~MVolumeCurveCommand () override;

	bool doIt () override;
	MInterpolator* getCurve () const { return curve; }

protected:
	bool isInPlace () override;
	void exchange () override;

	MInterpolator* curve = nullptr;
};

/** The description (copied); never merges. */
class MAEDescriptionCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MAEDescriptionCommand, MAudioEventCommand)
public:
	MAEDescriptionCommand () = default;
	MAEDescriptionCommand (MAudioEvent* event, MDataNode* node, const char16* text);
	MAEDescriptionCommand (const MAEDescriptionCommand& other) = default;

protected:
	bool isInPlace () override;
	void exchange () override;
	bool merges () const override { return false; }
	bool notifies () const override { return false; }

	String text;
};

/** Another clip for the event (null detaches it). The command holds the
 * clip the event does not play (counted): after do the clip taken out,
 * after undo the clip brought in; with it the offset and length the event
 * had with that clip.
 *
 * Flags: kManagesPool (set by creators that made the new clip for the
 * edit): the clip brought in stands in the pool only while the command is
 * done (in the old clip's folder), its entry kept by the command while
 * undone; a command that goes new or undone removes that clip's files when
 * it was recorded or created and never saved. kKeepTimes: the event keeps
 * its offset and length. The pool is reached through IMediumPoolLink. */
class MAudioClipReplaceCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MAudioClipReplaceCommand, MAudioEventCommand)
public:
	enum Flags : uint16
	{
		kManagesPool = 0x80,
		kKeepTimes = 0x100,
	};

	MAudioClipReplaceCommand () = default;
	/** adjust (with a clip of a project): the offset and length the event
	 * gets are cut to what the new clip can fill: the end no later than the
	 * clip's audio reaches, the offset no higher than the clip allows. */
	MAudioClipReplaceCommand (MAudioEvent* event, MDataNode* node, PAudioClip* clip, bool adjust = false);
	MAudioClipReplaceCommand (const MAudioClipReplaceCommand& other);
	~MAudioClipReplaceCommand () override;

	/** The node, the clip held and the event's clip; the event. */
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	PAudioClip* getHeldClip () const { return clip.get (); }
	double getHeldOffset () const { return offset; }
	double getHeldLength () const { return length; }

protected:
	/** Void when the event plays the clip already (first do). */
	bool isInPlace () override;
	void exchange () override;
	bool merges () const override { return false; }

	/** The pool side of an exchange from the old clip. */
	void managePool (PAudioClip* old);

	IPtr<PAudioClip> clip;
	GTreeEntry* poolFolder = nullptr; ///< not counted
	GTreeEntry* poolEntry = nullptr;  ///< counted while kept
	double offset = 0;
	double length = 0;
};

/** Renames a clip and its file through the clip's pool; the name it
 * replaces is kept, so undo renames back. Never merges. */
class MAudioClipRenameCommand : public MCommand
{
	DECLARE_CMCLASS (MAudioClipRenameCommand, MCommand)
public:
	MAudioClipRenameCommand () = default;
	/** The name is copied (without the file's extension: the pool keeps it). */
	MAudioClipRenameCommand (PMediaDescriptor* clip, const char16* name);
	MAudioClipRenameCommand (const MAudioClipRenameCommand& other) = default;

	/** False without a pool or when the pool refuses the rename (it tells
	 * the user why); the file's former name is kept either way. */
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool redoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	const String& getHeldName () const { return name; }

protected:
	IPtr<PMediaDescriptor> clip;
	String name;
};

/** Another next crossfade partner (null removes the link). On the first do
 * the new partner takes the old one's fade-in length. */
class MCrossFadeLinkCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MCrossFadeLinkCommand, MAudioEventCommand)
public:
	MCrossFadeLinkCommand () = default;
	MCrossFadeLinkCommand (MAudioEvent* event, MAudioEvent* partner, MDataNode* node);
	MCrossFadeLinkCommand (const MCrossFadeLinkCommand& other) = default;

protected:
	bool isInPlace () override;
	void exchange () override;
	bool merges () const override { return false; }

	IPtr<MAudioEvent> partner;
};
