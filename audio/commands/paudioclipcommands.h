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

/** Two integers of the clip (signature and musical length are kept by no
 * clip yet: their exchange changes only the command's values). */
#define DECLARE_CLIP_PAIR_COMMAND(ClassName, Type)                                                                     \
	class ClassName : public PAudioClipCommand                                                                         \
	{                                                                                                                  \
		DECLARE_CMCLASS (ClassName, PAudioClipCommand)                                                                 \
	public:                                                                                                            \
		ClassName () = default;                                                                                        \
		ClassName (PAudioClip* clip, Type first, Type second) : PAudioClipCommand (clip), first (first), second (second) \
		{                                                                                                              \
		}                                                                                                              \
		ClassName (const ClassName& other) = default;                                                                  \
		Type getFirst () const { return first; }                                                                       \
		Type getSecond () const { return second; }                                                                     \
                                                                                                                       \
	protected:                                                                                                         \
		bool exchange () override;                                                                                     \
		Type first = 0;                                                                                                \
		Type second = 0;                                                                                               \
	};

/** Numerator and denominator. */
DECLARE_CLIP_PAIR_COMMAND (PAudioSignatureCommand, int32)
/** Bars and beats. */
DECLARE_CLIP_PAIR_COMMAND (PAudioBeatsCommand, int32)
/** Loop start and end (frames). */
DECLARE_CLIP_PAIR_COMMAND (PAudioLoopPointsCommand, int64)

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
