#pragma once

// Whether a compositing manager runs, so that translucent windows get their alpha.
namespace Compositor {
bool running();
}
