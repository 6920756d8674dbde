// Undoable changes of a clip's musical attributes: signature, musical
// length, loop range, slice list, transpose lock and root key. Do stores
// the value it replaces, so undo and redo are the same exchange. Main
// thread; the transpose lock and root key change under the clip's write
// accessor.
#pragma once

#include "core/iptr.h"
#include "model/commands/mcommand.h"

class PAudioClip;
class PAudioSlices;

/** The clip (counted) and the exchange. */
class PAudioClipCommand : public MCommand
{
	DECLARE_ABSTRACT_CMCLASS (PAudioClipCommand, MCommand)
public:
	PAudioClipCommand () = default;
	explicit PAudioClipCommand (PAudioClip* clip);
	PAudioClipCommand (const PAudioClipCommand& other) = default;
	~PAudioClipCommand () override;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool redoIt () override { return doIt (); }
	/** The same class on the same clip, where the class merges. */
	bool mergeWithCommand (MCommand* newer) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

protected:
	/** Exchanges the held value with the clip's; false when it cannot. */
	virtual bool exchange () = 0;
	virtual bool merges () const { return true; }

	IPtr<PAudioClip> clip;
};

/** Numerator and denominator. A clip keeps no signature of its own (it
 * answers 4/4 and its setter does nothing): the exchange changes only the
 * command's values. */
class PAudioSignatureCommand : public PAudioClipCommand
{
	DECLARE_CMCLASS (PAudioSignatureCommand, PAudioClipCommand)
public:
	PAudioSignatureCommand () = default;
	PAudioSignatureCommand (PAudioClip* clip, int32 numerator, int32 denominator) : PAudioClipCommand (clip), numerator (numerator), denominator (denominator) {}
	PAudioSignatureCommand (const PAudioSignatureCommand& other) = default;
	int32 getNumerator () const { return numerator; }
	int32 getDenominator () const { return denominator; }

protected:
	bool exchange () override;

	int32 numerator = 0;
	int32 denominator = 0;
};

/** Bars and beats of the clip's musical length. A clip keeps none (0 and 0,
 * its setter does nothing): the exchange changes only the command's values. */
class PAudioBeatsCommand : public PAudioClipCommand
{
	DECLARE_CMCLASS (PAudioBeatsCommand, PAudioClipCommand)
public:
	PAudioBeatsCommand () = default;
	PAudioBeatsCommand (PAudioClip* clip, int32 bars, int32 beats) : PAudioClipCommand (clip), bars (bars), beats (beats) {}
	PAudioBeatsCommand (const PAudioBeatsCommand& other) = default;
	int32 getBars () const { return bars; }
	int32 getBeats () const { return beats; }

protected:
	bool exchange () override;

	int32 bars = 0;
	int32 beats = 0;
};

/** The clip's loop range in frames (the file's first loop where the file
 * keeps loops, else the clip's "LoopLeft"/"LoopRight"). A clip that had no
 * range of its own has none again after undo, so its stored form is what
 * it was; a range the clip does not take fails the step. */
class PAudioLoopPointsCommand : public PAudioClipCommand
{
	DECLARE_CMCLASS (PAudioLoopPointsCommand, PAudioClipCommand)
public:
	PAudioLoopPointsCommand () = default;
	PAudioLoopPointsCommand (PAudioClip* clip, int64 loopStart, int64 loopEnd) : PAudioClipCommand (clip), loopStart (loopStart), loopEnd (loopEnd) {}
	PAudioLoopPointsCommand (const PAudioLoopPointsCommand& other) = default;
	int64 getLoopStart () const { return loopStart; }
	int64 getLoopEnd () const { return loopEnd; }

protected:
	bool exchange () override;

	int64 loopStart = 0;
	int64 loopEnd = 0;
	bool ownRange = true; ///< false: the exchange takes the clip's own range away
};

/** The slice list; holds the one list that is not in the clip. Never merges. */
class PAudioSliceCommand : public PAudioClipCommand
{
	DECLARE_CMCLASS (PAudioSliceCommand, PAudioClipCommand)
public:
	PAudioSliceCommand () = default;
	/** Takes over the caller's reference to the slices. */
	PAudioSliceCommand (PAudioClip* clip, PAudioSlices* slices);
	PAudioSliceCommand (const PAudioSliceCommand& other);
	~PAudioSliceCommand () override;

protected:
	bool exchange () override;
	bool merges () const override { return false; }

	PAudioSlices* slices = nullptr;
};

/** The transpose lock, under the clip's write accessor; the clip is marked
 * changed (3) and told. */
class PAudioClipTransposeLockCommand : public PAudioClipCommand
{
	DECLARE_CMCLASS (PAudioClipTransposeLockCommand, PAudioClipCommand)
public:
	PAudioClipTransposeLockCommand () = default;
	PAudioClipTransposeLockCommand (PAudioClip* clip, bool lock) : PAudioClipCommand (clip), lock (lock) {}
	PAudioClipTransposeLockCommand (const PAudioClipTransposeLockCommand& other) = default;

protected:
	bool exchange () override;

	bool lock = false;
};

/** The root key (-1: none), under the clip's write accessor; void when it is
 * in place; the clip is marked changed (3), told, and its file's metadata
 * written. */
class PAudioRootKeyCommand : public PAudioClipCommand
{
	DECLARE_CMCLASS (PAudioRootKeyCommand, PAudioClipCommand)
public:
	PAudioRootKeyCommand () = default;
	PAudioRootKeyCommand (PAudioClip* clip, int32 key) : PAudioClipCommand (clip), key (key) {}
	PAudioRootKeyCommand (const PAudioRootKeyCommand& other) = default;

protected:
	bool exchange () override;

	int32 key = -1;
};
