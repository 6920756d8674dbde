// The bases of a plug-in's editor view: CPluginView keeps the view's
// rectangle, its native parent and the host's frame and answers every view
// operation with a default (a fixed-size view); EditorView binds a view to
// its edit controller, which hears when its editor is attached, removed and
// destroyed. Our own controllers make no view yet: these are the base a
// built-in processor's editor is written on.
//
// Threads: the user-interface thread only; no locks.
#pragma once

#include "plugins/sdk/kpxcomponent.h"

namespace Kpx {
class EditController;
}

class CPluginView : public FObject, public IPlugView
{
public:
	DECLARE_FCLASS (CPluginView, FObject)

	/** The rectangle given, or four zeros. */
	explicit CPluginView (const Kpx::ViewRect* rect = nullptr);

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	virtual void attachedToParent () {}
	virtual void removedFromParent () {}

	/** 3 for every type: a concrete view says which it supports. */
	tresult supportsPlatformType (const char8* type) override { return kNotImplemented; }
	tresult attachToParent (void* parent, const char8* type) override;
	tresult detachFromParent () override;
	tresult onWheel (float distance) override { return kResultFalse; }
	tresult onKeyDown (char16 key, int16 keyCode, int16 modifiers) override { return kResultFalse; }
	tresult onKeyUp (char16 key, int16 keyCode, int16 modifiers) override { return kResultFalse; }
	tresult getSize (Kpx::ViewRect* size) override;
	tresult onSize (Kpx::ViewRect* newSize) override;
	tresult onFocus (Kpx::TBool state) override { return kResultFalse; }
	/** Kept without a reference: the host keeps the frame alive. */
	tresult setFrame (Kpx::IPlugFrame* frame) override;
	tresult canResize () override { return kResultFalse; }
	tresult constrainSize (Kpx::ViewRect* rect) override { return kResultFalse; }

	void* getSystemWindow () const { return systemWindow; }
	Kpx::IPlugFrame* getFrame () const { return plugFrame; }
	const Kpx::ViewRect& getRect () const { return rect; }

protected:
	Kpx::ViewRect rect;
	void* systemWindow = nullptr;
	Kpx::IPlugFrame* plugFrame = nullptr;
};

namespace Kpx {

class EditorView : public CPluginView
{
public:
	/** Keeps a reference to the controller (or none). */
	EditorView (EditController* controller, const ViewRect* rect = nullptr);
	/** Tells the controller editorDestroyed, then releases it. */
	~EditorView () override;

	void attachedToParent () override;
	void removedFromParent () override;

	EditController* getController () const { return controller; }

private:
	EditController* controller;
};

} // namespace Kpx
