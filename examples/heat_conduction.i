# Transient heat conduction in a two-material bar, heated on the left.
title = '''Two-material bar:
steel (block 1) joined to copper (block 2)'''
left_temperature = 500

[Mesh]
  type = GeneratedMesh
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
  order = FIRST
  family = LAGRANGE
  initial_condition = 300.0
[]

[Kernels]
  [heat_conduction]
    type = HeatConduction
    variable = T
  []
  [time_derivative]
    type = HeatConductionTimeDerivative
    variable = T
  []
[]

[BCs]
  [left]
    type = DirichletBC
    variable = T
    boundary = left
    value = ${left_temperature}
  []
  [right]
    type = NeumannBC
    variable = T
    boundary = right
    value = -1.5e3    # outgoing flux, W/m^2
  []
[]

!include materials.i

[Executioner]
  type = Transient
  solve_type = NEWTON
  petsc_options_iname = '-pc_type -pc_hypre_type'
  petsc_options_value = 'hypre boomeramg'
  dt = 0.5
  end_time = 100.0
[]

[Outputs]
  file_base = ${env USER}_heat
  exodus = true
[]
