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
class PAudioClip;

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

/** Fade lengths (a missing fade is made), the volume (linear gain). */
DECLARE_EVENT_VALUE_COMMAND (MFadeInLengthCommand)
DECLARE_EVENT_VALUE_COMMAND (MFadeOutLengthCommand)
DECLARE_EVENT_VALUE_COMMAND (MAudioVolumeCommand)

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

	String text;
};

/** Another clip for the event (null detaches it); the clips held counted. */
class MAudioClipReplaceCommand : public MAudioEventCommand
{
	DECLARE_CMCLASS (MAudioClipReplaceCommand, MAudioEventCommand)
public:
	MAudioClipReplaceCommand () = default;
	MAudioClipReplaceCommand (MAudioEvent* event, MDataNode* node, PAudioClip* clip);
	MAudioClipReplaceCommand (const MAudioClipReplaceCommand& other) = default;

protected:
	bool isInPlace () override;
	void exchange () override;
	bool merges () const override { return false; }

	IPtr<PAudioClip> clip;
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
