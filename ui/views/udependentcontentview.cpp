/*
 * A view that watches one value and swaps its single child, a view built from a skin template,
 * each time that value reports a change. Constructors and the destructor go through watch, which
 * keeps the reference and the dependent registration paired, and a change message leads through
 * updateFrom to rebuild. There the old content is removed first, then the controller is resolved,
 * the template built, and this view's own frame adapted to the result. Without new content the
 * frame collapses to zero size at its top left corner.
 */
#include "ui/views/udependentcontentview.h"

#include "core/iptr.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/viewnodes.h"
#include "values/uvalue.h"
#include "values/valueflags.h"
#include "ui/views/ubaseview.h"

DEFINE_FCLASS (UDependentContentView, &UView::metaClass, 0);

namespace
{

// Without a controller or a name the controller itself comes back, so a null controller stays null
// and rebuild shows nothing. A name that yields no IController gives null and does not fall back
// to the owner.
IController* dependentSubController (IController* controller, const ConstString& name)
{
	if (!controller || name.isEmpty ())
		return controller;
	String narrow (name);
	narrow.toMultiByte ();
	FUnknown* object = controller->getObject (narrow.text8 ());
	IController* sub = nullptr;
	if (!object || object->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&sub)) != kResultOk)
		return nullptr;
	// The reference obtained from queryInterface is given back here, so callers get a borrowed
	// pointer and must not release it.
	if (sub)
		sub->release ();
	return sub;
}

} // namespace

UDependentContentView::UDependentContentView () = default;

UDependentContentView::UDependentContentView (const URect& frame, UValue* watched, const char8* name,
                                              IController* owner, const char8* subName, UIWizard* builder, int32 flags)
: UView (frame), contentFlags (flags), controller (owner), subControllerName (subName ? subName : ""),
  templateName (name ? name : ""), wizard (builder)
{
	subControllerName.toMultiByte ();
	templateName.toMultiByte ();
	watch (watched);
	rebuild ();
}

// Nothing is built here: the given view serves as content until the first change message. Its name
// is kept as the template name for that later rebuild, and with no sub-controller name the view's
// own controller is used.
UDependentContentView::UDependentContentView (UView* view, UValue* watched, int32 flags) : contentFlags (flags)
{
	if (view)
	{
		frame = view->getFrame ();
		updateClientRect ();
		if (auto* base = FCast<UBaseView> (view))
			controller = base->getController ();
		templateName = view->getName ();
		templateName.toMultiByte ();
		URect placed (0, 0, view->getFrame ().getWidth (), view->getFrame ().getHeight ());
		view->setFrame (placed, false);
		// The mode must be copied before the next line overwrites it on the wrapped view.
		setSizeMode (view->getSizeMode ());
		view->setSizeMode (kSizeModeMask);
		content = view;
		addView (view);
		sizeToFit (0, 0);
	}
	watch (watched);
}

UDependentContentView::UDependentContentView (const UDependentContentView& other)
: UView (other), contentFlags (other.contentFlags), controller (other.controller),
  subControllerName (other.subControllerName), templateName (other.templateName), wizard (other.wizard)
{
	watch (other.value);
}

UDependentContentView::~UDependentContentView ()
{
	// Unregisters from the value, which would otherwise keep a dependent pointer to a destroyed
	// view.
	watch (nullptr);
}

void UDependentContentView::watch (UValue* newValue)
{
	if (value)
	{
		value->removeDependent (this);
		value->release ();
	}
	value = newValue;
	if (value)
	{
		value->addRef ();
		value->addDependent (this);
	}
}

void UDependentContentView::updateFrom (CmObject* sender, int32 message)
{
	if (value && sender == value && message == UValueFlags::kValueChanged)
		rebuild ();
}

void UDependentContentView::rebuild ()
{
	UWindow* window = getWindow ();
	// Only the call that started collecting ends it, so a rebuild inside a caller's own collection
	// leaves that one open.
	bool wasCollecting = window && window->isCollectingUpdates ();
	if (window && !wasCollecting)
		window->collectUpdates (true);

	// Stays empty on a first build, so kSizeByContent then grows the view by the whole content
	// size; later builds add only the difference.
	URect oldFrame;
	bool hadContent = content != nullptr;
	if (content)
	{
		oldFrame = content->getFrame ();
		UView* old = content;
		content = nullptr;
		// After a successful removal the content's reference is ours to drop.
		if (removeView (old))
			old->release ();
	}
	IController* builder = dependentSubController (controller, subControllerName);
	// A null wizard is looked up at every rebuild, so a newly set current wizard is used from the
	// next change on.
	UIWizard& skin = wizard ? *wizard : UIWizard::current ();
	UView* made = builder && !templateName.isEmpty () ? skin.createTemplateView (templateName.text8 (), builder) : nullptr;
	if (made)
	{
		URect r = made->getFrame ();
		int32 w = r.getWidth (), h = r.getHeight ();
		// New content keeps the old one's top left corner but takes the template's own size.
		if (hadContent)
			r = URect (oldFrame.left, oldFrame.top, oldFrame.left + w, oldFrame.top + h);
		if (contentFlags & kFillContent)
			r = URect (0, 0, getWidth (), getHeight ());
		made->setSizeMode (kSizeModeMask);
		made->setFrame (r, false);
		content = made;
		addView (made);
		if (contentFlags & kSizeByContent)
		{
			URect own (getFrame ());
			own.right += r.getWidth () - oldFrame.getWidth ();
			own.bottom += r.getHeight () - oldFrame.getHeight ();
			if (!own.equals (getFrame ()))
			{
				if (UView* parent = getParent ())
					parent->setChildFrame (this, own, true);
				else
					setFrame (own, true);
			}
		}
		else
			sizeToFit (0, 0);
	}
	else
	{
		URect collapsed (getFrame ().left, getFrame ().top, getFrame ().left, getFrame ().top);
		if (!collapsed.equals (getFrame ()))
		{
			if (UView* parent = getParent ())
				parent->setChildFrame (this, collapsed, true);
			else
				setFrame (collapsed, true);
		}
	}
	if (window && !wasCollecting)
		window->collectUpdates (false);
}

//--- The skin's "dependentcontentview" -------------------------------------------------

namespace
{

UView* makeDependentContentView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                                 const URect& rect)
{
	auto* content = static_cast<FDependentContentViewNode*> (node);
	if (!value)
		return nullptr;
	return new UDependentContentView (rect, value, content->templateName.c_str (), controller, nullptr, &wizard,
	                                  int32 (content->style));
}

// The initializer runs the registration during static initialization; the constant itself carries
// no further use here.
const bool dependentContentRegistered = registerSkinViewConstructor (kTagDependentcontentview, makeDependentContentView);

} // namespace
