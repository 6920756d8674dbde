// The edit interfaces through which code that does not know the model
// classes (import and export filters, the project's edit hooks, components
// made at run time) changes a project: every change still becomes a command.
// Results as in iproject.h (0 success, 2 invalid argument, 3 not built,
// 4 failed).
#pragma once

#include "core/funknown.h"

struct FVariant;

/** The edit object: collects (mode 0), runs and collects (1) or runs at
 * once (2) the commands its operations make. Objects are handed in
 * borrowed: the edit takes references of its own on what it keeps. */
class IProjectEdit : public FUnknown
{
public:
	virtual tresult setEditMode (int32 mode) = 0;
	/** Records the collected commands as one step of the root titled so;
	 * 4 when the step failed (it then changed nothing). */
	virtual tresult endEdit (FUnknown* root, const char16* title) = 0;
	virtual tresult insertObject (FUnknown* context, FUnknown* object) = 0;
	virtual tresult removeObject (FUnknown* context, FUnknown* object) = 0;
	virtual tresult moveObject (FUnknown* source, FUnknown* destination, FUnknown* object) = 0;
	virtual tresult moveTrack (FUnknown* context, FUnknown* track, int32 index) = 0;
	/** A transfer matrix of the root's events between the times (one reference for the caller). */
	virtual tresult copyRange (FUnknown* root, FUnknown** matrix, double start, double end) = 0;
	virtual tresult pasteTransfer (FUnknown* root, FUnknown* matrix, uint32 options, double time) = 0;
	virtual tresult insertTime (FUnknown* root, double start, double length) = 0;
	/** Deletes time (later events move back) or, without removeTime, the range alone. */
	virtual tresult deleteTime (FUnknown* root, bool removeTime, double start, double end) = 0;

	static constexpr FUID iid{0x3F322518, 0x90F4462A, 0xB9E9535C, 0x454C265E};

protected:
	~IProjectEdit () = default;
};

class IProjectEdit2 : public IProjectEdit
{
public:
	/** Wraps an outside command (IQbiCommand) and handles it as the others. */
	virtual tresult performCommand (FUnknown* command) = 0;

	static constexpr FUID iid{0x7199C83A, 0x68C940BF, 0x9F142DCD, 0xFF1A1CB3};

protected:
	~IProjectEdit2 () = default;
};

/** Answers edit settings by key ("automation-follows-events": 1 or 0). */
class IProjectEditInfo : public FUnknown
{
public:
	virtual tresult getInfo (const char8* key, FVariant& value) = 0;

	static constexpr FUID iid{0x7C718034, 0x44E643C7, 0x8BE782E5, 0xAC8F2F9E};

protected:
	~IProjectEditInfo () = default;
};

/** An undoable command from outside the model: 0 answers success. */
class IQbiCommand : public FUnknown
{
public:
	virtual tresult doIt () = 0;
	virtual tresult undoIt () = 0;
	virtual tresult redoIt () = 0;
	/** Adds the objects the command changes to the list (an IList). */
	virtual tresult getAffected (FUnknown* list) = 0;

	static constexpr FUID iid{0x5B0E2C71, 0x3D8A4F62, 0xA1C94E07, 0x6F2D8B13};

protected:
	~IQbiCommand () = default;
};
