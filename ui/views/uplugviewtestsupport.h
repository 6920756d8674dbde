// A test plug-in editor of ours behind IPlugView: it logs every call, keeps
// its size, can be resizable (then it corrects sizes to even widths), may
// answer a platform type or not, and in throwing mode raises from every
// call as a faulty plug-in would. It can ask its frame for a new size.
#pragma once

#include "components/iplugview.h"
#include "core/fobject.h"
#include "core/iptr.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace uitest {

class TestPlugView : public FObject, public IPlugView
{
public:
	explicit TestPlugView (int32 width = 200, int32 height = 100) : size{0, 0, width, height} {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugView::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugView*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult supportsPlatformType (const char8* type) override
	{
		call ("supports");
		return supportsAll || (type && std::strcmp (type, "X11Window") == 0) ? kResultOk : kResultFalse;
	}
	tresult attachToParent (void* newParent, const char8* type) override
	{
		call ("attach");
		parent = newParent;
		parentType = type ? type : "";
		return kResultOk;
	}
	tresult detachFromParent () override
	{
		call ("detach");
		parent = nullptr;
		return kResultOk;
	}
	tresult onWheel (float distance) override
	{
		call ("wheel");
		wheel += distance;
		return usesEvents ? kResultOk : kResultFalse;
	}
	tresult onKeyDown (char16 key, int16 keyCode, int16 modifiers) override
	{
		call ("keydown");
		lastKey = key;
		lastKeyCode = keyCode;
		lastModifiers = modifiers;
		return usesEvents ? kResultOk : kResultFalse;
	}
	tresult onKeyUp (char16 key, int16, int16) override
	{
		call ("keyup");
		lastKey = key;
		return usesEvents ? kResultOk : kResultFalse;
	}
	tresult getSize (Kpx::ViewRect* out) override
	{
		call ("getsize");
		if (!out)
			return kInvalidArgument;
		*out = size;
		return kResultOk;
	}
	tresult onSize (Kpx::ViewRect* newSize) override
	{
		call ("size");
		if (newSize)
			size = *newSize;
		return kResultOk;
	}
	tresult onFocus (Kpx::TBool state) override
	{
		call (state ? "focus" : "unfocus");
		return kResultOk;
	}
	tresult setFrame (IPlugFrame* newFrame) override
	{
		call (newFrame ? "frame" : "noframe");
		frame = IPtr<IPlugFrame>::share (newFrame);
		return kResultOk;
	}
	tresult canResize () override
	{
		call ("canresize");
		return resizable ? kResultOk : kResultFalse;
	}
	tresult constrainSize (Kpx::ViewRect* rect) override
	{
		call ("constrain");
		if (rect && ((rect->right - rect->left) & 1))
			rect->right++; // even widths only
		return kResultOk;
	}

	/** The plug-in asks its frame for a new size. */
	tresult askResize (int32 width, int32 height)
	{
		Kpx::ViewRect wanted{0, 0, width, height};
		return frame ? frame->requestResize (this, &wanted) : kResultFalse;
	}

	std::string log; ///< "name;" per call
	Kpx::ViewRect size;
	void* parent = nullptr;
	std::string parentType;
	IPtr<IPlugFrame> frame;
	float wheel = 0.f;
	char16 lastKey = 0;
	int16 lastKeyCode = 0;
	int16 lastModifiers = 0;
	bool resizable = false;
	bool supportsAll = false;
	bool usesEvents = true;
	bool throws = false;

private:
	void call (const char* name)
	{
		log += name;
		log += ';';
		if (throws)
			throw std::runtime_error ("test plug-in view fault");
	}
};

} // namespace uitest
