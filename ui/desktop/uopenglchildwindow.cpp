/*
 * Couples a child window to a platform OpenGL context and passes the window's life cycle on to a
 * client renderer. attached sizes and creates the context and records the outcome in created,
 * which drawClient checks before each drawing. detached tells the client and lets it go, so a
 * client has to be set again before the view is attached anew.
 */
#include "ui/desktop/uopenglchildwindow.h"

#include "core/classfactory.h"

namespace OpenGL {

DEFINE_ABSTRACT_FCLASS (UOpenGLChildWindow, &UChildWindow::metaClass, 0);

namespace
{

// Gives an empty pointer for a null object or an unsupported interface. The reference
// queryInterface added is adopted, not counted twice.
template <class Face>
IPtr<Face> openGLViewFace (FUnknown* object)
{
	void* face = nullptr;
	if (!object || object->queryInterface (Face::iid.toTUID (), &face) != kResultOk || !face)
		return {};
	return IPtr<Face>::adopt (static_cast<Face*> (face));
}

// The class registry's OpenGL view: a view of 640 x 480, answered as its
// IOpenGLView (the caller's reference).
FUnknown* openGLViewCreate ()
{
	auto* window = new UOpenGLChildWindow (URect (0, 0, 640, 480));
	return static_cast<IOpenGLView*> (window);
}

const char kOpenGLViewClassId[16] = {'\x28', '\x90', '\x1d', '\x25', '\xc1', '\x99', '\x49', '\xf1',
                                     '\x84', '\xbd', '\xbf', '\xde', '\xe5', '\x1a', '\xc5', '\x51'};
MetaClass openGLViewRecord (nullptr, openGLViewCreate, kOpenGLViewClassId, nullptr, 0);

} // namespace

UOpenGLChildWindow::UOpenGLChildWindow (const URect& size)
: UChildWindow (nullptr, size, kOpenGLViewStyle),
  platformContext (IPtr<IOpenGLPlatformContext>::adopt (createOpenGLPlatformContext (kDefaultFormatKind)))
{
	setFlag (kShown, true);
}

// created is not copied and starts false: the new context has no drawable until the copy is
// attached itself.
UOpenGLChildWindow::UOpenGLChildWindow (const UOpenGLChildWindow& other)
: UChildWindow (other),
  platformContext (IPtr<IOpenGLPlatformContext>::adopt (createOpenGLPlatformContext (other.formatKind))),
  client (other.client), shareContext (other.shareContext), formatKind (other.formatKind)
{
}

tresult UOpenGLChildWindow::queryInterface (const TUID _iid, void** obj)
{
	if (IOpenGLContext::iid.equals (_iid))
	{
		// Answered by the platform context, not by this window, so it is the context's own face
		// the caller gets.
		if (platformContext && platformContext->queryInterface (_iid, obj) == kResultOk)
			return kResultOk;
		*obj = nullptr;
		return kNoInterface;
	}
	if (IOpenGLView::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IOpenGLView*> (this);
		return kResultOk;
	}
	return UChildWindow::queryInterface (_iid, obj);
}

tresult UOpenGLChildWindow::setClient (FUnknown* object)
{
	client = IPtr<FUnknown>::share (object);
	return kResultOk;
}

tresult UOpenGLChildWindow::setShareContext (FUnknown* context)
{
	shareContext = IPtr<FUnknown>::share (context);
	return kResultOk;
}

double UOpenGLChildWindow::getRefreshRate ()
{
	return getDisplayRefreshRate (getMonitorIndex ());
}

IOpenGLContext* UOpenGLChildWindow::getContext () const
{
	// The counted reference ends with this function. The returned pointer is borrowed, so callers
	// must not release it or keep it beyond the view.
	auto face = openGLViewFace<IOpenGLContext> (platformContext.get ());
	return face.get (); // the platform context keeps it
}

bool UOpenGLChildWindow::attached (UView* newParent)
{
	UChildWindow::attached (newParent);
	// Cleared first, so that attaching again without a platform window does not report an earlier
	// success.
	created = false;
	if (!platformContext)
		return false;
	platformContext->setSize (Point (getClientRect ().getWidth (), getClientRect ().getHeight ()));
	if (platformWindow)
		created = platformContext->create (platformWindow, formatKind, shareContext.get ());
	// Runs even when creation failed; created then keeps draw from reaching the client.
	if (client)
		if (auto renderer = openGLViewFace<IOpenGLRenderer> (client.get ()))
			renderer->attached (getContext ());
	return created;
}

bool UOpenGLChildWindow::detached (UView* oldParent)
{
	// Dropping the client may give up the last reference to this window, so one is held until the
	// base class has finished detaching.
	auto keep = IPtr<UOpenGLChildWindow>::share (this);
	if (client)
	{
		if (auto renderer = openGLViewFace<IOpenGLRenderer> (client.get ()); renderer && platformContext)
			renderer->removed (getContext ());
		// Only after removed, since this releases the view's hold on the client.
		setClient (nullptr);
	}
	return UChildWindow::detached (oldParent);
}

void UOpenGLChildWindow::setSize (const UPoint& clientSize)
{
	// The base goes first, because the client rectangle read below must already have the new size.
	UChildWindow::setSize (clientSize);
	if (platformContext)
		platformContext->setSize (Point (getClientRect ().getWidth (), getClientRect ().getHeight ()));
}

void UOpenGLChildWindow::draw (const URect&)
{
	drawClient ();
}

bool UOpenGLChildWindow::drawClient ()
{
	if (!client || !created)
		return false;
	auto renderer = openGLViewFace<IOpenGLRenderer> (client.get ());
	if (!renderer)
		return false;
	renderer->draw (getContext ());
	return true;
}

} // namespace OpenGL
