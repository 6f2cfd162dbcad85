#pragma once
// The page files and window icon compiled into the program. The definitions
// are generated at build time from dist/ by src/embed/embed_pages.cpp.
#include <cstdint>
#include <span>

#include "core/page_files.hpp"

namespace kv::embedded {

PageSet pages();
std::span<const std::uint8_t> windowIconPng();  // 32 x 32, RGBA

}  // namespace kv::embedded
