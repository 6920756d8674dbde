// Tests: an OpenGL client that logs what its view tells it ("attached",
// "removed", "draw") and draws through an optional function.
#pragma once

#include "objects/cmobject.h"
#include "ui/platform/iopenglcontext.h"

#include <functional>
#include <string>
#include <vector>

namespace uitest {

struct LoggingOpenGLRenderer : CmObject, OpenGL::IOpenGLRenderer
{
	std::vector<std::string> log;
	std::function<void (OpenGL::IOpenGLContext*)> onDraw;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (OpenGL::IOpenGLRenderer::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<OpenGL::IOpenGLRenderer*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	tresult attached (OpenGL::IOpenGLContext*) override { return log.push_back ("attached"), kResultOk; }
	tresult removed (OpenGL::IOpenGLContext*) override { return log.push_back ("removed"), kResultOk; }
	tresult draw (OpenGL::IOpenGLContext* context) override
	{
		log.push_back ("draw");
		if (onDraw)
			onDraw (context);
		return kResultOk;
	}
};

} // namespace uitest
