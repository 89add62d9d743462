# Transient heat conduction in a two-material bar, heated on the left.
title = '''Two-material bar:
steel (block 1) joined to copper (block 2)'''
left_temperature = 500

[Mesh]
  kind = structured_grid
  dim = 2
  nx = 40
  ny = 8
  xmax = 0.2
  ymax = 0.02
  # block ids by element row, one row per line
  subdomain_ids = '1 1 1 1 2 2 2 2;
                   1 1 1 1 2 2 2 2'
[]

[Variables/T]
  order = first
  initial_condition = 300.0
[]

[Equations]
  [conduction]
    kind = diffusion
    variable = T
  []
  [storage]
    kind = time_derivative
    variable = T
  []
[]

[BoundaryConditions]
  [left]
    kind = fixed_value
    variable = T
    boundary = left
    value = ${left_temperature}
  []
  [right]
    kind = fixed_flux
    variable = T
    boundary = right
    value = -1.5e3    # outgoing flux, W/m^2
  []
[]

!include materials.i

[Solver]
  method = implicit_euler
  linear_options = 'preconditioner multigrid'
  tolerances = '1e-8 1e-10'
  dt = 0.5
  end_time = 100.0
[]

[Output]
  file_base = ${env USER}_heat
  every = 10
[]
