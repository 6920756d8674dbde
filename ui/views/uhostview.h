// UHostView: a piece of a host window that a plug-in client draws into and
// handles events for, without a view class of its own. The client asks the
// class registry for a host view (class ID IHostView::iid, answered as
// IHostView), hands it its client object (IHostViewClient) and from then on
// hears every host event: drawing through a draw context (UDrawContext on
// the view's port), clicks, hover (IHostViewClientMouse), wheel, keys,
// focus, attach and detach and size changes (IPlugView, and the old-style
// IPlugViewObsolete / IPlugView2Obsolete). Every client interface is asked
// at each use; a missing one leaves the view's plain behaviour.
//
// The draw context handed to the client is a counted heap object that loses
// its port when the draw call returns: a reference the client keeps draws
// nothing afterwards. Calls into the client are guarded (UPlugGuard): a
// fault gives the neutral answer and is not shown. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/views/ihostview.h"
#include "ui/views/uplugguard.h"
#include "ui/views/uview.h"

#include <vector>

class UFont;
class UWindow;

class UHostView : public UView, public IHostView, public IHostView2, public IHostView3, public IScheme
{
public:
	DECLARE_CMCLASS (UHostView, UView)

	/** No client; wants the focus on clicks and takes quadruple clicks
	 * (view flag 0x8). */
	UHostView ();
	/** The view part; no client, no remembered window. */
	UHostView (const UHostView& other);
	/** Lets the client go. */
	~UHostView () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }

	IHostViewClient* getClient () const { return hostClient.get (); }
	UWindow* getPreviousActiveWindow () const;
	const UPlugGuard& getGuard () const { return guard; }

	//--- IHostView
	void setClient (IHostViewClient* newClient) override;
	using UView::invalidate;
	void invalidate (const Kpx::ViewRect* rect) override;
	using UView::redraw;
	tresult redraw (const Kpx::ViewRect* rect) override;
	using UView::getMouseButtons;
	void getMouseButtons (int32* buttons) override;
	using UView::getMousePosition;
	void getMousePosition (int32* x, int32* y) override;
	using UView::getScheme;
	void getScheme (IScheme** scheme) override;
	//--- IHostView2
	using UView::localToWindow;
	tresult localToWindow (Kpx::ViewPoint* point) override;
	using UView::localToScreen;
	tresult localToScreen (Kpx::ViewPoint* point) override;
	//--- IHostView3
	tresult activateWindow (Kpx::TBool on) override;
	//--- IScheme
	tresult getColor (const char8* name, uint32* argb) override;
	tresult getSize (const char8* name, int32* size) override;
	tresult getFont (const char8* name, FUnknown** font) override;

	//--- UView
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	int32 handleMessage (FMessage* message) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;
	void desktopNotify (const int32& nowMs) override;
	void clientSizeChanged (const URect& oldClient) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

private:
	IPtr<IHostViewClient> hostClient; ///< (the view's client rectangle is UView::client)
	IPtr<UWindow> previousActiveWindow;
	UPlugGuard guard;
	std::vector<IPtr<UFont>> handedFonts; ///< by font index: the fonts getFont hands out

	/** The client's interface of that kind, asked now; null without. */
	template <class Face> IPtr<Face> ask () const;
	/** The client's reported size becomes the frame, as it is. */
	void applyClientSize (const Kpx::ViewRect& size);
	static int32 modifiers ();
};
