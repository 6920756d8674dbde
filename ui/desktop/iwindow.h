// IWindow: the interface face of a window, as event hooks and components
// receive it. Its operations come with the window subsystem.
#pragma once

#include "core/funknown.h"

class IWindow : public FUnknown
{
public:
	static constexpr FUID iid{0x3C0F6E2A, 0x7B1D4E59, 0x9A2C51E7, 0x0D84B3F6};

protected:
	~IWindow () = default;
};
