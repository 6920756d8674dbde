#include "ui/views/uexpandview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/values/uvalue.h"

DEFINE_FCLASS (UExpandView, &UView::metaClass, 1);

UExpandView::UExpandView (const URect& frame, int32 flags, const char16* title, const char8* identifier,
                          UValue* value)
: UView (frame, title), flags (flags), identifier (identifier ? identifier : ""), value (value)
{
	headerExtent = vertical () ? frame.getHeight () : frame.getWidth ();
	if (value)
	{
		value->addRef ();
		value->addDependent (this);
	}
}

UExpandView::UExpandView (const UExpandView& other)
: UView (other),
  flags (other.flags),
  expanded (false),
  headerExtent (other.headerExtent),
  identifier (other.identifier),
  value (other.value)
{
	if (value)
	{
		value->addRef ();
		value->addDependent (this);
	}
}

UExpandView::~UExpandView ()
{
	if (value)
	{
		value->removeDependent (this);
		value->release ();
	}
	// The section's own reference; the tree's goes with the subviews.
	if (content)
		content->release ();
}

void UExpandView::setContentView (UView* newContent)
{
	if (newContent == content)
		return;
	if (content)
	{
		if (content->getParent () == this)
			removeView (content);
		content->release ();
	}
	content = newContent;
	if (content && expanded)
	{
		expanded = false;
		setExpanded (true);
	}
}

void UExpandView::fitExtent (int32 extent)
{
	URect r (frame);
	if (vertical ())
		r.bottom = r.top + extent;
	else
		r.right = r.left + extent;
	if (parent)
		parent->setChildFrame (this, r, true);
	else
		setFrame (r, true);
}

bool UExpandView::setExpanded (bool open)
{
	if (!open && (flags & kAlwaysOpen))
		return false;
	if (open == expanded)
		return false;
	expanded = open;
	if (content)
	{
		if (open)
		{
			URect r (content->getFrame ());
			r.moveTo (vertical () ? Point (0, headerExtent) : Point (headerExtent, 0));
			content->setFrame (r, false);
			if (content->getParent () != this)
			{
				content->addRef (); // the tree's reference; the section keeps its own
				addView (content);
			}
			fitExtent (headerExtent + (vertical () ? r.getHeight () : r.getWidth ()));
		}
		else
		{
			if (content->getParent () == this)
			{
				removeView (content);
				content->release ();
			}
			fitExtent (headerExtent);
		}
	}
	invalidate ();
	if (value && (value->getValue () > value->getMin ()) != open)
		value->setValueAndNotify (open ? value->getMax () : value->getMin ());
	if (parent)
	{
		auto message = IPtr<FMessage>::adopt (new FMessage ("expandStateChanged"));
		message->setObject ("View", this, false);
		parent->handleMessage (message.get ());
	}
	return true;
}

UView* UExpandView::findGroup () const
{
	auto message = IPtr<FMessage>::adopt (new FMessage ("UExpandViewAware"));
	for (UView* v = parent; v != nullptr; v = v->getParent ())
		if (v->handleMessage (message.get ()) == 1)
			return v;
	return nullptr;
}

void UExpandView::updateFrom (CmObject* sender, int32 message)
{
	if (sender == nullptr || sender != static_cast<CmObject*> (value))
		return;
	if (message == 2)
	{
		value->removeDependent (this);
		value = nullptr; // it is going: its last reference is gone
		return;
	}
	if (message == 1)
	{
		bool wanted = value->getValue () != value->getMin ();
		if (wanted != expanded)
			setExpanded (wanted);
	}
}

bool UExpandView::attached (UView* newParent)
{
	bool result = UView::attached (newParent);
	if ((flags & kAlwaysOpen) && !expanded)
		setExpanded (true);
	return result;
}
