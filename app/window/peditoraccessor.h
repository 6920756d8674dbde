// Editor access for components loaded at run time: which window is in
// front, which project a window shows, and the events (each with its edit
// context) a window's editor shows or has selected. Handed out through the
// class registry under IEditorAccessor's ID. Main thread only.
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"

class IProjectContext;
class MEditCandidateList;

/** Results: 0 success, 1 false, 2 invalid argument, 4 while the user
 * interface is modal or the view has no edit unit. */
class IEditorAccessor : public FUnknown
{
public:
	/** The desktop's first document window (type 0), or null; borrowed. */
	virtual FUnknown* getFrontWindow () = 0;
	/** The project interface of the root the window's editor edits, or null. */
	virtual FUnknown* getWindowProject (FUnknown* window) = 0;
	/** Flags: 1 only selected events, 2 open audio parts, 4 only the first. */
	virtual tresult collectEvents (FUnknown* window, int32 flags) = 0;
	virtual int32 countEvents () = 0;
	/** The candidate's event (borrowed) and, when asked, its context. */
	virtual tresult getEvent (int32 index, FUnknown** event, IProjectContext** context) = 0;

	static constexpr FUID iid{0x5B7E21C4, 0x3A9F4D16, 0x8E20B7C5, 0x1D6F9A83};

protected:
	~IEditorAccessor () = default;
};

class PEditorAccessor : public FObject, public IEditorAccessor
{
public:
	enum Flags : int32
	{
		kSelectedOnly = 0x1,
		kOpenParts = 0x2,
		kFirstOnly = 0x4,
	};

	PEditorAccessor ();
	~PEditorAccessor () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	FUnknown* getFrontWindow () override;
	FUnknown* getWindowProject (FUnknown* window) override;
	tresult collectEvents (FUnknown* window, int32 flags) override;
	int32 countEvents () override;
	tresult getEvent (int32 index, FUnknown** event, IProjectContext** context) override;

private:
	MEditCandidateList* candidates = nullptr; ///< owned
};
