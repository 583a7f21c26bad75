// Integer pixel geometry: a point and a rectangle given by two corners, x2 and y2 exclusive.
#pragma once

namespace vela::math::geom {

template <typename T, int N>
struct Point;

template <typename T>
struct Point<T, 2> {
  T x{};
  T y{};
  constexpr Point() = default;
  constexpr Point(T px, T py) : x(px), y(py) {}
  constexpr bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Point& o) const { return !(*this == o); }
  constexpr Point operator+(const Point& o) const { return Point(x + o.x, y + o.y); }
  constexpr Point operator-(const Point& o) const { return Point(x - o.x, y - o.y); }
};

template <typename T, int N>
struct Rectangle;

template <typename T>
struct Rectangle<T, 2> {
  T x1{};
  T y1{};
  T x2{};
  T y2{};
  constexpr Rectangle() = default;
  constexpr Rectangle(T ax1, T ay1, T ax2, T ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
  constexpr Rectangle(const Point<T, 2>& a, const Point<T, 2>& b) : x1(a.x), y1(a.y), x2(b.x), y2(b.y) {}
  constexpr T Width() const { return x2 - x1; }
  constexpr T Height() const { return y2 - y1; }
  constexpr Point<T, 2> TopLeft() const { return Point<T, 2>(x1, y1); }
  constexpr Point<T, 2> BottomRight() const { return Point<T, 2>(x2, y2); }
  // Bounds included on all four sides (monitor and client hit tests use it this way).
  constexpr bool ContainsInclusive(T x, T y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  constexpr bool ContainsInclusive(const Point<T, 2>& p) const { return ContainsInclusive(p.x, p.y); }
  constexpr bool operator==(const Rectangle& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
  constexpr bool operator!=(const Rectangle& o) const { return !(*this == o); }
};

}  // namespace vela::math::geom

namespace vela::gui {
using VPoint = vela::math::geom::Point<int, 2>;
using VRect = vela::math::geom::Rectangle<int, 2>;
}  // namespace vela::gui
