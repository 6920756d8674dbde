// MProjectSnapper: the project snapper the class registry makes for the ID
// of IProjectSnapper. It finds the time scale of the project's window (the
// window whose model is the project's document, its controller a time edit
// controller, or naming one "project" when the window embeds the project's
// editor, as the live main window does) and snaps times to its grid. Main
// thread.
#pragma once

#include "core/fobject.h"
#include "core/iptr.h"
#include "model/data/iprojectsnapper.h"

class PTimeScale;

class MProjectSnapper : public FObject, public IProjectSnapper
{
public:
	DECLARE_FCLASS (MProjectSnapper, FObject)

	MProjectSnapper () = default;
	~MProjectSnapper () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	/** Once attached, true at once (for any project). */
	bool attach (FUnknown* project) override;
	/** The nearest grid position (the scale's snap, mode 0); forward takes the
	 * next one (mode 2) where the nearest lies before the time. */
	double snap (bool forward, double seconds) override;

	PTimeScale* getTimeScale () const { return scale.get (); }
	/** The scale (a reference of its own). */
	void attachScale (PTimeScale* timeScale);

private:
	IPtr<PTimeScale> scale;
};
