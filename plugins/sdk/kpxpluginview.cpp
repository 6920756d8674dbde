/*
 * Stores the rectangle, native parent and frame a host gives to a view, and passes the attach and
 * detach steps on to hooks that EditorView forwards to its controller. The controller reference
 * lasts for the whole life of the view.
 */
#include "plugins/sdk/kpxpluginview.h"

#include "plugins/sdk/kpxclass.h"
#include "plugins/sdk/kpxeditcontroller.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (CPluginView, nullptr, 1);

CPluginView::CPluginView (const Kpx::ViewRect* source)
{
	if (source)
		rect = *source;
	else
		std::memset (&rect, 0, sizeof (rect));
}

tresult CPluginView::queryInterface (const TUID iid, void** obj)
{
	if (Kpx::answerInterface<IPlugView> (this, iid, obj))
		return kResultOk;
	return FObject::queryInterface (iid, obj);
}

tresult CPluginView::attachToParent (void* parent, const char8* type)
{
	// Set before the hook runs, so attachedToParent can already read the window.
	systemWindow = parent;
	attachedToParent ();
	return kResultOk;
}

tresult CPluginView::detachFromParent ()
{
	// Cleared first: removedFromParent sees a null window.
	systemWindow = nullptr;
	removedFromParent ();
	return kResultOk;
}

tresult CPluginView::getSize (Kpx::ViewRect* size)
{
	if (!size)
		return kInvalidArgument;
	*size = rect;
	return kResultOk;
}

tresult CPluginView::onSize (Kpx::ViewRect* newSize)
{
	if (newSize)
		rect = *newSize;
	return kResultOk;
}

tresult CPluginView::setFrame (Kpx::IPlugFrame* frame)
{
	plugFrame = frame;
	return kResultOk;
}

namespace Kpx {

EditorView::EditorView (EditController* controller, const ViewRect* rect) : CPluginView (rect), controller (controller)
{
	if (controller)
		controller->addRef ();
}

EditorView::~EditorView ()
{
	if (controller)
	{
		// Called before the release, since that release may end the controller.
		controller->editorDestroyed (this);
		controller->release ();
	}
}

void EditorView::attachedToParent ()
{
	if (controller)
		controller->editorAttached (this);
}

void EditorView::removedFromParent ()
{
	if (controller)
		controller->editorRemoved (this);
}

} // namespace Kpx
