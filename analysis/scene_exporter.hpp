#pragma once
// The lens scene: the current system as plain drawing primitives for one zoom
// position at a time (axis marks, ray polylines, surface sections, lathes of
// rotationally symmetric surfaces and yz-lathes of toric ones), every point in
// one drawing frame, the local frame of a reference surface: the first
// sequential surface after the object that is not ignored at the zoom
// position drawn, or an overlay surface at the first zoom position.
//
// Built on the caller's stack for one scene; reads the surface lists, the
// frames, profiles and apertures and the rays, and changes nothing in the
// system. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/keyword_tables.hpp"
#include "surfaces/surface_aperture.hpp"
#include "surfaces/surf_list.hpp"
#include "ray_records/surface_id.hpp"

class k_Ray;
class k_Sphere;

namespace Export_Helpers {

using Color = std::array<std::int32_t, 3>;

struct Params_Line {
    std::vector<Eigen::Vector3d> points;
    Color color{255, 255, 255};
    std::string id;
};

struct Params_Lathe {
    // (r, sag) along the local y axis; a yz-lathe ends with (Rx, 0).
    std::vector<Eigen::Vector2d> points;
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    // Rows: the local x, y and z axes in drawing coordinates.
    Eigen::Matrix3d axis = Eigen::Matrix3d::Identity();
    k_Ape_Info ape_info;
    std::string id;
};

}  // namespace Export_Helpers

class k_Exporter {
public:
    using Lines = std::vector<Export_Helpers::Params_Line>;
    using Lathes = std::vector<Export_Helpers::Params_Lathe>;

    // At the display zoom position, section YZ, every field and wavelength.
    k_Exporter();

    void refresh_lists();
    // The drawing frame from the surface at `zoom`, or from the overlay
    // surface at the first zoom position when the overlay is on. A surface
    // that does not exist leaves the frame as it was.
    void set_frame(const k_Surf_ID& id);
    void update_zoom();
    void set_zoom(std::uint64_t z);
    void set_overlay(bool on, std::int32_t kind, std::uint64_t index);
    void set_field(std::uint64_t f);
    void set_wavelength(std::uint64_t w);
    void use_primary_wavelength(bool on);
    // ROT is kept as NONE (both sections and the lathes).
    void set_section(k_Type_Symmetry s);
    void set_fan_density(std::uint64_t n) { fan_density = n; }

    Lines get_axis_marks() const;
    Lines get_user_ray_lines() const;
    Lines get_reference_ray_lines() const;
    Lines get_curves() const;
    void add_section(Lines& out, const k_Sphere* s) const;
    // The ray's path as one line (nothing for no ray or no segment): from the
    // second segment when the first leaves the object surface of a far
    // object; a departure more than 0.001 from the arrival before it is a
    // vertex of its own.
    void add_ray_line(Lines& out, const k_Ray* ray, std::uint64_t color_index) const;
    Lathes get_lathes() const;
    Lathes get_yz_lathes() const;

    // A global point in drawing coordinates.
    Eigen::Vector3d to_drawing(const Eigen::Vector3d& p) const { return frame_rotation * (p - frame_origin); }

    std::uint64_t zoom = 0;
    bool overlay = false;
    std::int32_t overlay_kind = 0;
    std::uint64_t overlay_index = 0;
    bool all_fields = true;
    std::uint64_t field = 0;
    bool all_wavelengths = true;
    bool use_pwl = false;
    std::uint64_t wavelength = 0;
    std::uint64_t fan_density = 0;
    std::int32_t section = static_cast<std::int32_t>(k_Type_Symmetry::YZ);
    Eigen::Vector3d frame_origin = Eigen::Vector3d::Zero();
    Eigen::Matrix3d frame_rotation = Eigen::Matrix3d::Identity();
    std::uint64_t num_samples = 21;
    double mark_length = 0.25;
    std::uint64_t max_user_rays = 125;
    Export_Helpers::Color section_color{255, 255, 255};
    std::vector<Export_Helpers::Color> colors;
    std::vector<k_Surf_List::Surfaces> seq_lists;
    std::vector<k_Surf_List::Surfaces> nseq_lists;
    bool far_object = false;

private:
    // The drawn surfaces of `zoom`: sequential, then non-sequential.
    std::vector<const k_Sphere*> drawn_surfaces() const;
    // The surface's axes (rows) in drawing coordinates.
    Eigen::Matrix3d axes_of(const k_Sphere& s) const;
    // A lathe of the profile when it has two points or more.
    bool add_lathe(Lathes& out, const k_Sphere& s, const std::vector<std::pair<double, double>>& profile) const;
};
